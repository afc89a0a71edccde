// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "app/LocatorApp.h"
#include "platform/Errors.h"
#include "platform/System.h"
#include "platform/TextConversion.h"
#include "platform/smb/SmbNetwork.h"
#include "search/NetSearchJob.h"
#include "smb/NetLabTree.h"
#include "smb/TimedBackend.h"
#include "support/TempDir.h"

// The part of the namespace tests that runs inside the client's namespace, as a child of the
// test program: it reads the whole tree through the real backend and writes what it met to the
// file that the parent named. It does nothing in an ordinary run.
namespace {

using Clock = std::chrono::steady_clock;

class TreeDump {
 public:
  TreeDump(platform::NetworkBackend& backend, std::ostream& out) : backend_(backend), out_(out) {}

  void Walk(int depth, const platform::NetEntry* parent) {
    std::unique_ptr<platform::EnumCursor> cursor;
    const auto started = Clock::now();
    const platform::CallStatus opened = backend_.OpenEnum(parent, cursor);
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    if (opened.result != platform::ERROR_SUCCESS) {
      smbtest::TreeLine line;
      line.kind = "fail";
      line.depth = depth;
      line.code = opened.result;
      line.lastError = opened.lastError;
      line.milliseconds = elapsed;
      if (opened.extended) {
        line.remoteName = opened.extended->description;
        line.provider = opened.extended->provider;
      }
      out_ << smbtest::FormatTreeLine(line) << "\n";
      return;
    }
    for (int guard = 0; guard < 10000; ++guard) {
      platform::NetEntry entry;
      const platform::CallStatus read = cursor->Next(entry);
      if (read.result == platform::kEndOfBatch) continue;
      if (read.result != platform::ERROR_SUCCESS) break;
      smbtest::TreeLine line;
      line.kind = "entry";
      line.depth = depth;
      line.code = entry.displayType;
      line.lastError = entry.usage;
      line.remoteName = entry.remoteName;
      line.provider = entry.provider;
      line.milliseconds = elapsed;
      out_ << smbtest::FormatTreeLine(line) << "\n";
      if (entry.displayType == platform::RESOURCEDISPLAYTYPE_SERVER) ListShares(depth, entry);
      if (entry.usage & platform::RESOURCEUSAGE_CONTAINER) Walk(depth + 1, &entry);
    }
  }

 private:
  void ListShares(int depth, const platform::NetEntry& server) {
    platform::ShareBatchNT batch;
    const auto started = Clock::now();
    const platform::CallStatus listed =
        backend_.ShareEnumNT(platform::WideFromNarrow(server.remoteName), 0, batch);
    smbtest::TreeLine line;
    line.kind = "listing";
    line.depth = depth;
    line.code = listed.result;
    line.remoteName = server.remoteName;
    line.milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    for (const std::u16string& name : batch.names)
      line.provider += (line.provider.empty() ? "" : ",") + platform::NarrowFromWide(name);
    out_ << smbtest::FormatTreeLine(line) << "\n";
  }

  platform::NetworkBackend& backend_;
  std::ostream& out_;
};

TEST(NetLabClient, DumpTree) {
  const char* output = std::getenv("TOLLVANE_NETLAB_DUMP");
  if (std::getenv("TOLLVANE_NETLAB_CLIENT") == nullptr || output == nullptr)
    GTEST_SKIP() << "runs only inside the namespace network, started by its tests";
  std::string error;
  const auto backend = platform::smb::CreateSmbNetwork(error);
  ASSERT_TRUE(backend) << error;
  std::ofstream out(output, std::ios::trunc);
  TreeDump(*backend, out).Walk(0, nullptr);
}

// A whole search as the worker runs it, on this thread, with logging on in the directory that
// the parent named: servers.txt lands there, and finds.txt with the proven locations, the time
// the search took and the time spent on calls about TOLLVANE_NETLAB_TIMED_HOST.
TEST(NetLabClient, Search) {
  const char* output = std::getenv("TOLLVANE_NETLAB_SEARCH");
  const char* timedHost = std::getenv("TOLLVANE_NETLAB_TIMED_HOST");
  if (std::getenv("TOLLVANE_NETLAB_CLIENT") == nullptr || output == nullptr || timedHost == nullptr)
    GTEST_SKIP() << "runs only inside the namespace network, started by its tests";
  std::string error;
  auto real = platform::smb::CreateSmbNetwork(error);
  ASSERT_TRUE(real) << error;
  auto timed = std::make_unique<smbtest::TimedBackend>(std::move(real), timedHost);
  smbtest::TimedBackend& timing = *timed;
  platform::System system(std::move(timed));
  CLocatorApp app(system);
  app.m_strHomeDir = "/opt/q/Suite/Client";
  app.m_strMarker = kDefaultMarker;
  CurrentDirectoryScope scope(output);

  CNetSearchJob job;
  job.m_bLogServers = 1;
  job.m_nPlatformId = 2;
  const auto started = Clock::now();
  job.Run();
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
  std::ofstream finds(std::string(output) + "/finds.txt", std::ios::trunc);
  for (int index = 0; index < job.m_nCount; ++index)
    finds << "find\t" << job.m_strResults[static_cast<size_t>(index)] << "\n";
  finds << "elapsed\t" << elapsed << "\n";
  finds << "timed\t" << timing.Milliseconds() << "\t" << timing.Calls() << "\n";
}

// Names looked up by NetBIOS broadcast alone (discovery off): a location on a server known only
// by its NetBIOS name is proven, and a server that no method finds fails with the provider's
// extended error saying how the name was looked for. Written to the file the parent named.
TEST(NetLabClient, FindByName) {
  const char* output = std::getenv("TOLLVANE_NETLAB_NAMES");
  const char* location = std::getenv("TOLLVANE_NETLAB_LOCATION");
  if (std::getenv("TOLLVANE_NETLAB_CLIENT") == nullptr || output == nullptr || location == nullptr)
    GTEST_SKIP() << "runs only inside the namespace network, started by its tests";
  std::string error;
  platform::smb::SmbOptions options;
  options.discovery = platform::smb::ServerDiscovery::Off;
  auto backend = platform::smb::CreateSmbNetwork(error, options);
  ASSERT_TRUE(backend) << error;
  platform::NetworkBackend& network = *backend;
  platform::System system(std::move(backend));
  CLocatorApp app(system);
  app.m_strHomeDir = "/opt/q/Suite/Client";
  app.m_strMarker = kDefaultMarker;
  std::ofstream out(output, std::ios::trunc);
  out << "proven\t" << app.ValidateLocation(location) << "\n";

  platform::NetEntry missing;
  missing.displayType = platform::RESOURCEDISPLAYTYPE_SERVER;
  missing.remoteName = "\\\\NOSUCHHOST";
  std::unique_ptr<platform::EnumCursor> cursor;
  const platform::CallStatus opened = network.OpenEnum(&missing, cursor);
  out << "open\t" << opened.result << "\t" << opened.lastError << "\t"
      << (opened.extended ? opened.extended->description : std::string("-")) << "\n";
}

}  // namespace
