// SPDX-License-Identifier: GPL-3.0-or-later
// tollvane-netbios-browse: reads one NetBIOS browse list over SMB1 and writes it as browse
// records to standard output. Started by the SMB client only (tollvane-netbios-browse URL
// TIMEOUT_MS), so that the protocols it switches the library to stay out of the client's process.
#include <sys/prctl.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "host/Descriptor.h"
#include "network/smb/BrowseRecords.h"
#include "network/smb/SmbClient.h"

int main(int argc, char** argv) {
  const std::string_view url = argc == 3 ? argv[1] : "";
  const std::string_view timeout = argc == 3 ? argv[2] : "";
  int milliseconds = 0;
  const auto parsed = std::from_chars(timeout.data(), timeout.data() + timeout.size(), milliseconds);
  if (url.substr(0, 6) != "smb://" || parsed.ec != std::errc() ||
      parsed.ptr != timeout.data() + timeout.size() || milliseconds <= 0) {
    std::fprintf(stderr, "tollvane-netbios-browse: started by the SMB client only\n");
    return 2;
  }
  // Its parent bounds it and reads it; with the parent gone nobody would.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return 1;
  std::vector<platform::smb::DirectoryEntry> entries;
  const int result = platform::smb::SmbClient::BrowseHere(std::string(url),
                                                          std::chrono::milliseconds(milliseconds), entries);
  const std::string records = platform::smb::EncodeBrowseRecords(entries, result);
  return platform::host::WriteAll(STDOUT_FILENO, records.data(), records.size()) == 0 ? 0 : 1;
}
