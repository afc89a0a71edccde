// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host/Descriptor.h"

#include <unistd.h>

#include <cerrno>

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

}  // namespace platform::host
