// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

#include "app/LocatorApp.h"
#include "platform/Errors.h"
#include "system/System.h"
#include "base/TextConversion.h"
#include "network/remote/RemoteNetwork.h"
#include "network/smb/SmbClient.h"
#include "network/smb/SmbNetwork.h"
#include "search/NetSearchJob.h"
#include "smb/CallOrderBackend.h"
#include "smb/NetLabTree.h"
#include "smb/TimedBackend.h"
#include "support/ForwardingBackend.h"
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

// The in-process backend is safe from several threads (its libsmbclient calls take one lock),
// so it may claim to serve more calls at once: the search then works on several servers at once
// against the real servers, though the servers' answers still come one at a time.
class ClaimedConcurrency : public ForwardingBackend {
 public:
  ClaimedConcurrency(std::unique_ptr<platform::NetworkBackend> inner, int concurrency)
      : ForwardingBackend(std::move(inner)), concurrency_(concurrency) {}
  int Concurrency() const override { return concurrency_; }

 private:
  int concurrency_;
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

// A whole search as the worker runs it, on this thread, with both logs on in the directory that
// the parent named: servers.txt and ERROR.log land there, stdout.txt with what the search wrote
// to standard output, and finds.txt with the proven locations, the time the search took and the
// time spent on calls about TOLLVANE_NETLAB_TIMED_HOST. The backend is libsmbclient in this
// process, or with TOLLVANE_NETLAB_HELPERS that many network helpers; TOLLVANE_NETLAB_CONCURRENCY,
// when set, is how many calls at once the in-process backend claims.
TEST(NetLabClient, Search) {
  const char* output = std::getenv("TOLLVANE_NETLAB_SEARCH");
  const char* timedHost = std::getenv("TOLLVANE_NETLAB_TIMED_HOST");
  if (std::getenv("TOLLVANE_NETLAB_CLIENT") == nullptr || output == nullptr || timedHost == nullptr)
    GTEST_SKIP() << "runs only inside the namespace network, started by its tests";
  std::string error;
  std::unique_ptr<platform::NetworkBackend> real;
  if (const char* helpers = std::getenv("TOLLVANE_NETLAB_HELPERS")) {
    platform::remote::RemoteOptions options;
    options.helperProgram = TOLLVANE_NETWORK_HELPER;
    options.searchHelpers = static_cast<size_t>(std::atoi(helpers));
    real = platform::remote::CreateRemoteNetwork(error, options);
  } else {
    real = platform::smb::CreateSmbNetwork(error);
  }
  ASSERT_TRUE(real) << error;
  auto timed = std::make_unique<smbtest::TimedBackend>(std::move(real), timedHost);
  smbtest::TimedBackend& timing = *timed;
  const char* concurrency = std::getenv("TOLLVANE_NETLAB_CONCURRENCY");
  std::unique_ptr<platform::NetworkBackend> backend = std::move(timed);
  if (concurrency != nullptr)
    backend = std::make_unique<ClaimedConcurrency>(std::move(backend), std::atoi(concurrency));
  platform::System system(std::move(backend));
  CLocatorApp app(system);
  app.m_strHomeDir = "/opt/q/Suite/Client";
  app.m_strMarker = kDefaultMarker;
  app.m_bLogging = 1;
  CurrentDirectoryScope scope(output);

  CNetSearchJob job;
  job.m_bLogServers = 1;
  job.m_nPlatformId = 2;
  const auto started = Clock::now();
  testing::internal::CaptureStdout();
  // On a thread of its own, as the job's worker: the network helpers keep the thread that made
  // the backend (the dialog's) apart from the search's.
  std::thread([&] { job.Run(); }).join();
  const std::string standardOutput = testing::internal::GetCapturedStdout();
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
  std::ofstream(std::string(output) + "/stdout.txt", std::ios::trunc) << standardOutput;
  std::ofstream finds(std::string(output) + "/finds.txt", std::ios::trunc);
  for (int index = 0; index < job.m_nCount; ++index)
    finds << "find\t" << job.m_strResults[static_cast<size_t>(index)] << "\n";
  finds << "elapsed\t" << elapsed << "\n";
  finds << "timed\t" << timing.Milliseconds() << "\t" << timing.Calls() << "\n";
}

// A search through four network helpers, several servers at once, with every call's start,
// the survey's two returns written in the order they happened to the file
// that TOLLVANE_NETLAB_ORDER names; then, after the search, ALPHA's listing and one lookup below
// its printer share, from a thread of the search's, as the walk makes them.
TEST(NetLabClient, CallOrder) {
  const char* output = std::getenv("TOLLVANE_NETLAB_ORDER");
  if (std::getenv("TOLLVANE_NETLAB_CLIENT") == nullptr || output == nullptr)
    GTEST_SKIP() << "runs only inside the namespace network, started by its tests";
  smbtest::CallOrderBackend* order = nullptr;
  platform::remote::RemoteOptions options;
  options.helperProgram = TOLLVANE_NETWORK_HELPER;
  options.searchHelpers = 4;
  std::string error;
  std::unique_ptr<platform::NetworkBackend> remote =
      platform::remote::CreateRemoteNetwork(error, options);
  ASSERT_TRUE(remote) << error;
  auto recorded = std::make_unique<smbtest::CallOrderBackend>(std::move(remote));
  order = recorded.get();
  platform::System system(std::move(recorded));
  CLocatorApp app(system);
  app.m_strHomeDir = "/opt/q/Suite/Client";
  app.m_strMarker = kDefaultMarker;
  TempDir scratch;
  CurrentDirectoryScope scope(scratch.Path());

  CNetSearchJob job;
  job.m_nPlatformId = 2;
  testing::internal::CaptureStdout();
  std::thread([&] { job.Run(); }).join();
  testing::internal::GetCapturedStdout();
  std::thread([&] {
    platform::ShareBatchNT shares;
    order->ShareEnumNT(u"\\\\ALPHA", 0, shares);
    order->FindFirst("\\\\ALPHA\\Queue\\after-the-search");
  }).join();
  std::ofstream out(output, std::ios::trunc);
  for (const std::string& event : order->Events()) out << event << "\n";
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
  platform::gate::SmbOptions options;
  options.discovery = platform::gate::ServerDiscovery::Off;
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

// The network's top level and the servers of every workgroup, read through one real network
// helper as the program reads them (the helper browses while discovery listens on a thread of
// its own), written to the file the parent named:
// "workgroup\tNAME" and "server\tNAME" lines.
TEST(NetLabClient, BrowseThroughHelper) {
  const char* output = std::getenv("TOLLVANE_NETLAB_BROWSE");
  if (std::getenv("TOLLVANE_NETLAB_CLIENT") == nullptr || output == nullptr)
    GTEST_SKIP() << "runs only inside the namespace network, started by its tests";
  platform::remote::RemoteOptions options;
  options.helperProgram = TOLLVANE_NETWORK_HELPER;
  options.searchHelpers = 1;
  std::string error;
  const auto backend = platform::remote::CreateRemoteNetwork(error, options);
  ASSERT_TRUE(backend) << error;
  const auto level = [&](const platform::NetEntry* parent) {
    std::vector<platform::NetEntry> entries;
    std::unique_ptr<platform::EnumCursor> cursor;
    if (backend->OpenEnum(parent, cursor).result != platform::ERROR_SUCCESS) return entries;
    for (int guard = 0; guard < 1000; ++guard) {
      platform::NetEntry entry;
      const platform::CallStatus read = cursor->Next(entry);
      if (read.result == platform::kEndOfBatch) continue;
      if (read.result != platform::ERROR_SUCCESS) break;
      entries.push_back(entry);
    }
    return entries;
  };
  std::ofstream out(output, std::ios::trunc);
  for (const platform::NetEntry& provider : level(nullptr)) {
    for (const platform::NetEntry& workgroup : level(&provider)) {
      out << "workgroup\t" << workgroup.remoteName << "\n";
      for (const platform::NetEntry& server : level(&workgroup)) out << "server\t" << server.remoteName << "\n";
    }
  }
}

// The workgroup list and TOLLNET's servers browsed in one run of the browse program, and each
// alone, written to the file that TOLLVANE_NETLAB_AT_ONCE names: "at-once PLACE ERRNO NAME..."
// lines in the order the lists came, then "alone PLACE ERRNO NAME..." lines.
TEST(NetLabClient, BrowseAtOnce) {
  const char* output = std::getenv("TOLLVANE_NETLAB_AT_ONCE");
  if (std::getenv("TOLLVANE_NETLAB_CLIENT") == nullptr || output == nullptr)
    GTEST_SKIP() << "runs only inside the namespace network, started by its tests";
  platform::smb::SmbClient client(std::chrono::milliseconds(4000));
  ASSERT_EQ(client.InitializationError(), "");
  const std::vector<std::string> urls{"smb://", "smb://TOLLNET/"};
  std::ofstream out(output, std::ios::trunc);
  const auto write = [&](const char* how, size_t place, int error,
                         const std::vector<platform::smb::DirectoryEntry>& entries) {
    out << how << " " << place << " " << error;
    for (const platform::smb::DirectoryEntry& entry : entries) out << " " << entry.name;
    out << "\n";
  };
  client.BrowseAll(urls, std::chrono::milliseconds(8000),
                   [&](size_t place, int error, std::vector<platform::smb::DirectoryEntry>& entries) {
                     write("at-once", place, error, entries);
                   });
  for (size_t place = 0; place < urls.size(); ++place) {
    std::vector<platform::smb::DirectoryEntry> entries;
    const int error = client.Browse(urls[place], std::chrono::milliseconds(8000), entries);
    write("alone", place, error, entries);
  }
}

}  // namespace
