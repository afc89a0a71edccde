// SPDX-License-Identifier: GPL-3.0-or-later
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/LocatorApp.h"
#include "app/Logs.h"
#include "system/System.h"
#include "network/sim/SimNetwork.h"
#include "search/NetSearchJob.h"
#include "tests/fuzz/InDirectory.h"

// A simulated-network file, and when it parses, a whole search over it on this thread: the
// walk, both share-listing conversions (the NT form and the 95-line buffer), the probe and
// every proof, with both logs written. The shares' directories lie in a scratch directory that
// holds markers for the seeds' locations.
namespace {

std::string& Scratch() {
  static std::string directory = [] {
    char pattern[] = "/tmp/tollvane-fuzz-walk-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (made == nullptr) std::abort();
    const std::filesystem::path root(made);
    for (const char* marker : {"alpha/data/Quenlith/Suite/Client/WIN.version",
                               "alpha/hidden/Suite/Client/WIN.version",
                               "beta/quenlith/Suite/Client/WIN.version"}) {
      std::filesystem::create_directories((root / marker).parent_path());
      std::ofstream(root / marker).put('\n');
    }
    return std::string(made);
  }();
  return directory;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  // A simulated delay is a sleep, not a parser path: it becomes a comment.
  for (size_t at; (at = text.find("delay-ms=")) != std::string::npos;) text.replace(at, 8, "comment");
  InDirectory inScratch(Scratch());
  std::string error;
  std::unique_ptr<platform::NetworkBackend> network = platform::sim::ParseSimNetwork(text, Scratch(), error);
  if (!network) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  platform::System system(std::move(network));
  CLocatorApp app(system);
  app.m_strHomeDir = "/opt/q/Suite/Client";
  app.m_strMarker = kDefaultMarker;
  app.m_bLogging = 1;
  for (int platformId : {2, 0}) {
    CNetSearchJob job;
    job.m_bLogServers = 1;
    job.m_nPlatformId = platformId;
    job.Run();
    if (job.m_nCount < 0 || job.m_nCount > kResultSlots) __builtin_trap();
    for (int index = 0; index < job.m_nCount; ++index)
      if (job.m_strResults[static_cast<size_t>(index)].empty()) __builtin_trap();
  }
  std::remove(kServersLogName);
  std::remove(kErrorLogName);
  return 0;
}
