// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/sim/SimNetwork.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "network/sim/NetworkFileParser.h"
#include "network/sim/SimulatedNetwork.h"

namespace platform::sim {
namespace {

// The directory that holds path, made absolute so that a later change of the current
// directory (the logs follow it) does not move the shares.
std::string AbsoluteDirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  std::string directory = slash == std::string::npos ? "." : path.substr(0, slash);
  if (slash == 0) directory = "/";
  if (directory.front() == '/') return directory;
  char buffer[4096];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return directory;
  return directory == "." ? std::string(buffer) : std::string(buffer) + "/" + directory;
}

// The whole file, or false with the cause in errno.
bool ReadWholeFile(const std::string& path, std::string& text) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  struct stat status {};
  if (::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode)) {
    ::close(descriptor);
    errno = EISDIR;
    return false;
  }
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      const int cause = errno;
      ::close(descriptor);
      errno = cause;
      return false;
    }
    text.append(buffer, static_cast<size_t>(count));
  }
  ::close(descriptor);
  return true;
}

}  // namespace

std::unique_ptr<NetworkBackend> LoadSimNetwork(const std::string& path, std::string& error,
                                               int concurrency) {
  std::string text;
  if (!ReadWholeFile(path, text)) {
    error = path + ": cannot be read (" + std::strerror(errno) + ")";
    return nullptr;
  }
  std::string reason;
  auto network = ParseSimNetwork(text, AbsoluteDirectoryOf(path), reason, concurrency);
  if (!network) error = path + ", " + reason;
  return network;
}

std::unique_ptr<NetworkBackend> ParseSimNetwork(const std::string& text,
                                                const std::string& baseDirectory,
                                                std::string& error, int concurrency) {
  NetworkFileParser parser(baseDirectory);
  std::shared_ptr<const NetworkModel> model = parser.Parse(text, error);
  if (!model) return nullptr;
  return std::make_unique<SimulatedNetwork>(std::move(model), concurrency);
}

}  // namespace platform::sim
