// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstddef>
#include <string>

#include "host/File.h"

// What the host's files and the network code share about plain descriptors.
namespace platform::host {

// Owns one descriptor and closes it when it goes; -1 owns none. Moves, never copies, so that
// one descriptor is closed once. Not a wrapper of the calls made on it: Get() hands it to them.
class Descriptor {
 public:
  explicit Descriptor(int descriptor = -1) : descriptor_(descriptor) {}
  ~Descriptor() { Close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept : descriptor_(other.descriptor_) { other.descriptor_ = -1; }
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      Close();
      descriptor_ = other.descriptor_;
      other.descriptor_ = -1;
    }
    return *this;
  }
  int Get() const { return descriptor_; }
  void Close();

 private:
  int descriptor_;
};

// Fills in the caller's error when it asked for one; false, for the caller to return.
bool Fail(FileError* error, int code, const std::string& path);

// Writes all of buffer, resuming after interruptions and short writes. 0, or the errno of the
// failure: EIO when the system stores nothing without saying why, so that the caller never
// spins on a descriptor that accepts no more.
int WriteAll(int descriptor, const void* buffer, size_t count);

// Takes the descriptor's exclusive lock (flock), waiting for another holder up to
// File::kLockWaitMilliseconds; false with errno set when it could not.
bool LockExclusive(int descriptor);

}  // namespace platform::host
