// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/Descriptor.h"

namespace platform {
namespace {

using host::Fail;
using host::LockExclusive;

int OpenRetrying(const char* path, int flags, mode_t mode) {
  int descriptor;
  do {
    descriptor = ::open(path, flags, mode);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

}  // namespace

File::~File() { Close(); }

bool File::Open(const std::string& path, Mode mode, FileError* error) {
  if (IsOpen()) Close();
  if (path.empty()) return Fail(error, ENOENT, path);
  int descriptor = -1;
  if (mode == Mode::ReadShared) {
    // Non-blocking only for the open itself: a FIFO in the file's place must not hang the
    // caller until some writer appears.
    descriptor = OpenRetrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
    if (descriptor < 0) return Fail(error, errno, path);
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
      const int code = S_ISDIR(status.st_mode) ? EISDIR : errno;
      ::close(descriptor);
      return Fail(error, code, path);
    }
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags >= 0) ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
  } else {
    descriptor = OpenRetrying(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0666);
    if (descriptor < 0) return Fail(error, errno, path);
    if (!LockExclusive(descriptor)) {
      const int code = errno;
      ::close(descriptor);
      return Fail(error, code, path);
    }
  }
  descriptor_ = descriptor;
  path_ = path;
  return true;
}

long File::Read(void* buffer, size_t count, FileError* error) {
  if (!IsOpen()) {
    Fail(error, EBADF, path_);
    return -1;
  }
  ssize_t done;
  do {
    done = ::read(descriptor_, buffer, count);
  } while (done < 0 && errno == EINTR);
  if (done < 0) {
    Fail(error, errno, path_);
    return -1;
  }
  return static_cast<long>(done);
}

bool File::Write(const void* buffer, size_t count, FileError* error) {
  if (!IsOpen()) return Fail(error, EBADF, path_);
  if (const int code = host::WriteAll(descriptor_, buffer, count)) return Fail(error, code, path_);
  return true;
}

bool File::SeekToEnd(FileError* error) {
  if (!IsOpen()) return Fail(error, EBADF, path_);
  if (::lseek(descriptor_, 0, SEEK_END) < 0) return Fail(error, errno, path_);
  return true;
}

bool File::Close(FileError* error) {
  if (!IsOpen()) return true;
  const int descriptor = descriptor_;
  descriptor_ = -1;
  // The descriptor is gone after close whatever it answers, EINTR included: never retry.
  if (::close(descriptor) != 0) return Fail(error, errno, path_);
  return true;
}

}  // namespace platform
