// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/Descriptor.h"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "base/Deadline.h"

namespace platform::host {

void Descriptor::Close() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
}

bool Fail(FileError* error, int code, const std::string& path) {
  if (error) *error = FileError::FromErrno(code, path);
  return false;
}

int WriteAll(int descriptor, const void* buffer, size_t count) {
  const char* bytes = static_cast<const char*>(buffer);
  size_t written = 0;
  while (written < count) {
    const ssize_t done = ::write(descriptor, bytes + written, count - written);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return errno;
    if (done == 0) return EIO;
    written += static_cast<size_t>(done);
  }
  return 0;
}

// flock has no time-out of its own: poll with a short, growing pause up to the bound, so that
// a holder that never lets go costs the caller a known time and not forever.
bool LockExclusive(int descriptor) {
  const Deadline deadline = Deadline::After(std::chrono::milliseconds(File::kLockWaitMilliseconds));
  auto pause = std::chrono::microseconds(200);
  for (;;) {
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (deadline.Expired()) {
      errno = EWOULDBLOCK;
      return false;
    }
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(10)) pause *= 2;
  }
}

}  // namespace platform::host
