// SPDX-License-Identifier: GPL-3.0-or-later
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "platform/ErrnoMapping.h"
#include "platform/Errors.h"
#include "host/HostFileFind.h"
#include "platform/Wildcard.h"

namespace platform {
namespace {

// A scan stops at its first match; a directory larger than this is taken to hold no match
// rather than letting one lookup run without end.
constexpr long kMaximumScannedEntries = 4'000'000;

uint32_t FromErrno(int error) { return ErrorFromErrno(error, ERROR_PATH_NOT_FOUND); }

bool HasWildcard(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

struct DirectoryCloser {
  void operator()(DIR* directory) const { ::closedir(directory); }
};

}  // namespace

uint32_t FindFirstHostFile(const std::string& path) {
  if (path.empty()) return ERROR_PATH_NOT_FOUND;
  const size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string pattern = slash == std::string::npos ? path : path.substr(slash + 1);
  // As on the platform whose lookup this mirrors, a path that ends in a separator names no entry.
  if (pattern.empty()) return ERROR_FILE_NOT_FOUND;

  // Names without wildcards are looked up directly first: the host is case-sensitive, and the
  // common case then costs one call however large the directory is.
  if (!HasWildcard(pattern)) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0) return ERROR_SUCCESS;
    if (errno != ENOENT) return FromErrno(errno);
  }

  std::unique_ptr<DIR, DirectoryCloser> handle(::opendir(directory.c_str()));
  if (!handle) return errno == ENOENT ? ERROR_PATH_NOT_FOUND : FromErrno(errno);
  for (long scanned = 0; scanned < kMaximumScannedEntries; ++scanned) {
    errno = 0;
    const dirent* entry = ::readdir(handle.get());
    if (entry == nullptr) return errno == 0 ? ERROR_FILE_NOT_FOUND : FromErrno(errno);
    if (WildcardMatch(pattern, entry->d_name)) return ERROR_SUCCESS;
  }
  return ERROR_FILE_NOT_FOUND;
}

}  // namespace platform
