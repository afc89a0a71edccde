// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/UncPath.h"
#include "network/discovery/DirectoryEntries.h"
#include "network/discovery/ServerNames.h"

// Values of dNSHostName and uNCName as any account of the domain may write them, one a line
// (the first byte decides which attribute each line stands for): whatever the directory holds,
// a server named after it is one UNC component, and a published folder one server and one share.
using namespace platform::discovery;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  DirectoryFindings findings;
  findings.realm = "AD.EXAMPLE";
  findings.controller = "dc1.ad.example";
  for (size_t start = 0; start < input.size();) {
    size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view line = input.substr(start, end - start);
    if (!line.empty()) (line[0] & 1 ? findings.uncNames : findings.dnsHostNames).emplace_back(line.substr(1));
    start = end + 1;
  }
  const platform::SourceAnswer answer = DirectoryAnswer(findings, 0);
  for (const platform::DiscoveredServer& server : answer.servers) {
    if (!platform::IsUncComponent(server.name) || !IsUsableWorkgroup(server.name)) __builtin_trap();
    for (const std::string& share : server.shares) {
      platform::UncPath path;
      if (platform::ParseUncPath("\\\\" + server.name + "\\" + share, path) != 0 || path.share != share ||
          !path.below.empty())
        __builtin_trap();
    }
  }
  return 0;
}
