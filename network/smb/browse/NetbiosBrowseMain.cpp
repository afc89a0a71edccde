// SPDX-License-Identifier: GPL-3.0-or-later
// tollvane-netbios-browse: reads NetBIOS browse lists over SMB1 and writes them as browse records
// to standard output. Started by the SMB client only (tollvane-netbios-browse TIMEOUT_MS URL...),
// so that the protocols it switches the library to stay out of the client's process.
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

namespace {

using platform::host::Descriptor;

std::string BrowseList(const std::string& url, std::chrono::milliseconds timeout) {
  std::vector<platform::smb::DirectoryEntry> entries;
  const int result = platform::smb::SmbClient::BrowseHere(url, timeout, entries);
  return platform::smb::EncodeBrowseRecords(entries, result);
}

// One browse per URL, each in a process of its own, since the library serves one call at a
// time: the lists come back as each is complete. This program has one thread, so a fork may go
// on running its code.
int BrowseAtOnce(const std::vector<std::string>& urls, std::chrono::milliseconds timeout) {
  std::vector<Descriptor> outputs;
  std::vector<std::string> read(urls.size());
  for (size_t place = 0; place < urls.size(); ++place) {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return 1;
    const pid_t child = ::fork();
    if (child < 0) return 1;
    if (child == 0) {
      // The parent's death signal does not pass to a fork.
      if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) ::_exit(1);
      const std::string records = BrowseList(urls[place], timeout);
      ::_exit(platform::host::WriteAll(pipe[1], records.data(), records.size()) == 0 ? 0 : 1);
    }
    ::close(pipe[1]);
    outputs.emplace_back(pipe[0]);
  }
  // The parent ends this program at its bound: no wait here needs one of its own.
  size_t open = urls.size();
  while (open > 0) {
    std::vector<pollfd> ready;
    std::vector<size_t> places;
    for (size_t place = 0; place < outputs.size(); ++place) {
      if (outputs[place].Get() < 0) continue;
      ready.push_back({outputs[place].Get(), POLLIN, 0});
      places.push_back(place);
    }
    if (::poll(ready.data(), ready.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    for (size_t index = 0; index < ready.size(); ++index) {
      if (ready[index].revents == 0) continue;
      const size_t place = places[index];
      char buffer[8192];
      const ssize_t count = ::read(outputs[place].Get(), buffer, sizeof buffer);
      if (count < 0 && errno == EINTR) continue;
      if (count > 0 && read[place].size() <= platform::smb::kMaximumBrowseBytes) {
        read[place].append(buffer, static_cast<size_t>(count));
        continue;
      }
      // A list is whole when its browse has ended; one cut short reads as no list above.
      outputs[place].Close();
      --open;
      const std::string frame =
          platform::smb::EncodeBrowseList(static_cast<uint32_t>(place), read[place]);
      if (platform::host::WriteAll(STDOUT_FILENO, frame.data(), frame.size()) != 0) return 1;
    }
  }
  while (::wait(nullptr) > 0 || errno == EINTR) {
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view timeout = argc >= 3 ? argv[1] : "";
  int milliseconds = 0;
  const auto parsed = std::from_chars(timeout.data(), timeout.data() + timeout.size(), milliseconds);
  std::vector<std::string> urls;
  for (int index = 2; index < argc; ++index) urls.emplace_back(argv[index]);
  bool valid = parsed.ec == std::errc() && parsed.ptr == timeout.data() + timeout.size() &&
               milliseconds > 0 && !urls.empty() && urls.size() <= platform::smb::kMaximumBrowseUrls;
  for (const std::string& url : urls) valid = valid && url.compare(0, 6, "smb://") == 0;
  if (!valid) {
    std::fprintf(stderr, "tollvane-netbios-browse: started by the SMB client only\n");
    return 2;
  }
  // Its parent bounds it and reads it; with the parent gone nobody would.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return 1;
  const std::chrono::milliseconds requestTimeout(milliseconds);
  if (urls.size() > 1) return BrowseAtOnce(urls, requestTimeout);
  // One list needs no second process.
  const std::string frame = platform::smb::EncodeBrowseList(0, BrowseList(urls.front(), requestTimeout));
  return platform::host::WriteAll(STDOUT_FILENO, frame.data(), frame.size()) == 0 ? 0 : 1;
}
