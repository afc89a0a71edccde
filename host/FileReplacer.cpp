// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "host/File.h"
#include "host/Descriptor.h"

namespace platform {
namespace {

using host::Fail;

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string LeafOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A symbolic link is replaced by replacing the file it names, as writing through it would; a
// link whose target does not exist yet names the file to create. Relative links count from the
// link's own directory. A chain longer than the kernel's own limit is left to fail as it stands.
std::string ResolveTarget(const std::string& path) {
  constexpr int kMaximumLinks = 40;
  std::string current = path;
  for (int hop = 0; hop < kMaximumLinks; ++hop) {
    struct stat status {};
    if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return current;
    char target[PATH_MAX];
    const ssize_t length = ::readlink(current.c_str(), target, sizeof target - 1);
    if (length <= 0) return current;
    const std::string next(target, static_cast<size_t>(length));
    current = next[0] == '/' ? next : DirectoryOf(current) + "/" + next;
  }
  return current;
}

std::string RandomSuffix() {
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937 generator(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
  char text[32];
  std::snprintf(text, sizeof text, "%08x%04x", static_cast<unsigned>(generator()),
                counter.fetch_add(1) & 0xFFFFu);
  return text;
}

void SyncDirectory(const std::string& directory) {
  const int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;  // the rename has happened; durability of the entry is best effort
  ::fsync(descriptor);
  ::close(descriptor);
}

}  // namespace

FileReplacer::~FileReplacer() { Abandon(); }

bool FileReplacer::Open(const std::string& path, FileError* error) {
  Abandon();
  path_ = path.empty() ? path : ResolveTarget(path);
  if (path.empty()) return Fail(error, ENOENT, path);

  // The target must be writable as it stands: a replacement by rename would otherwise
  // overwrite a file that the user made read-only, or a directory's name.
  struct stat existing {};
  const bool exists = ::stat(path_.c_str(), &existing) == 0;
  if (exists) {
    if (S_ISDIR(existing.st_mode)) return Fail(error, EISDIR, path_);
    const int probe = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (probe < 0) return Fail(error, errno, path_);
    ::close(probe);
  }

  const std::string prefix = DirectoryOf(path_) + "/." + LeafOf(path_) + ".";
  for (int attempt = 0; attempt < 64; ++attempt) {
    std::string candidate = prefix + RandomSuffix();
    const int descriptor =
        ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (descriptor < 0) {
      if (errno == EEXIST || errno == EINTR) continue;
      // The directory refuses a new file; the file itself takes writing.
      if (!exists) return Fail(error, errno, path_);
      way_ = Way::InPlace;
      open_ = true;
      return true;
    }
    struct stat made {};
    if (exists) {
      // Keep what the old file carried; the owner only when we may set it.
      ::fchmod(descriptor, existing.st_mode & 07777);
      if (::fchown(descriptor, existing.st_uid, existing.st_gid) != 0) {
        // Ignored on purpose: whether the owner was kept is read back below.
      }
    }
    if (exists && (::fstat(descriptor, &made) != 0 || made.st_uid != existing.st_uid ||
                   made.st_gid != existing.st_gid)) {
      // Someone else's file, which a rename would make ours.
      ::close(descriptor);
      ::unlink(candidate.c_str());
      way_ = Way::InPlace;
    } else {
      descriptor_ = descriptor;
      temporaryPath_ = std::move(candidate);
      way_ = Way::Replace;
    }
    open_ = true;
    return true;
  }
  return Fail(error, EEXIST, path_);
}

bool FileReplacer::Write(const void* buffer, size_t count, FileError* error) {
  if (!open_) return Fail(error, EBADF, path_);
  text_.append(static_cast<const char*>(buffer), count);
  return true;
}

bool FileReplacer::Commit(FileError* error) {
  if (!open_) return Fail(error, EBADF, path_);
  const bool written = way_ == Way::Replace ? ReplaceByRename(error) : WriteInPlace(error);
  Abandon();
  return written;
}

bool FileReplacer::ReplaceByRename(FileError* error) {
  int failure = host::WriteAll(descriptor_, text_.data(), text_.size());
  if (failure == 0 && ::fsync(descriptor_) != 0) failure = errno;
  if (::close(descriptor_) != 0 && failure == 0) failure = errno;
  descriptor_ = -1;
  if (failure == 0 && ::rename(temporaryPath_.c_str(), path_.c_str()) != 0) failure = errno;
  if (failure != 0) return Fail(error, failure, path_);
  temporaryPath_.clear();
  SyncDirectory(DirectoryOf(path_));
  return true;
}

bool FileReplacer::WriteInPlace(FileError* error) {
  const int descriptor = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) return Fail(error, errno, path_);
  int failure = host::LockExclusive(descriptor) ? 0 : errno;
  // The whole text is in memory: from the truncation on, nothing can fail short of the disk.
  if (failure == 0 && ::ftruncate(descriptor, 0) != 0) failure = errno;
  if (failure == 0) failure = host::WriteAll(descriptor, text_.data(), text_.size());
  if (failure == 0 && ::fsync(descriptor) != 0) failure = errno;
  if (::close(descriptor) != 0 && failure == 0) failure = errno;
  if (failure != 0) return Fail(error, failure, path_);
  return true;
}

void FileReplacer::Abandon() {
  if (descriptor_ >= 0) {
    ::close(descriptor_);
    descriptor_ = -1;
  }
  if (!temporaryPath_.empty()) {
    ::unlink(temporaryPath_.c_str());
    temporaryPath_.clear();
  }
  text_.clear();
  open_ = false;
}

}  // namespace platform
