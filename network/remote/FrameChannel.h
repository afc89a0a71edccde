// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <optional>
#include <string>

#include "base/Deadline.h"

// One end of the stream socket between the program and a helper, read and written in frames (a
// 32-bit little-endian length, then the payload). Reads and writes can be bounded by a deadline;
// a length beyond the protocol's frame bound is refused before anything is read into memory. It
// owns the descriptor. It knows nothing of what the frames say; it is not safe from two threads.

namespace platform::remote {

enum class FrameResult { Done, Closed, TimedOut, Malformed, Failed };

class FrameChannel {
 public:
  explicit FrameChannel(int descriptor) : descriptor_(descriptor) {}
  ~FrameChannel();
  FrameChannel(const FrameChannel&) = delete;
  FrameChannel& operator=(const FrameChannel&) = delete;

  // Without a deadline a call waits as long as the other end lives.
  FrameResult Send(const std::string& payload, std::optional<Deadline> deadline = {});
  FrameResult Receive(std::string& payload, std::optional<Deadline> deadline = {});

  int Descriptor() const { return descriptor_; }

 private:
  FrameResult Wait(short events, std::optional<Deadline> deadline);
  FrameResult ReadExactly(char* buffer, size_t count, std::optional<Deadline> deadline);

  int descriptor_;
};

}  // namespace platform::remote
