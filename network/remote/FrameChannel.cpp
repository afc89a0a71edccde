// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/remote/FrameChannel.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "network/remote/Protocol.h"

namespace platform::remote {

FrameChannel::~FrameChannel() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

FrameResult FrameChannel::Wait(short events, std::optional<Deadline> deadline) {
  pollfd entry{descriptor_, events, 0};
  if (!deadline) {
    for (;;) {
      if (::poll(&entry, 1, -1) > 0) return FrameResult::Done;
      if (errno != EINTR) return FrameResult::Failed;
    }
  }
  const Polled polled = PollUntil({&entry, 1}, *deadline);
  if (polled) return FrameResult::Done;
  return polled.outcome == Polled::Outcome::Expired ? FrameResult::TimedOut : FrameResult::Failed;
}

FrameResult FrameChannel::ReadExactly(char* buffer, size_t count,
                                      std::optional<Deadline> deadline) {
  size_t done = 0;
  while (done < count) {
    if (const FrameResult waited = Wait(POLLIN, deadline); waited != FrameResult::Done)
      return waited;
    const ssize_t got = ::recv(descriptor_, buffer + done, count - done, MSG_DONTWAIT);
    if (got == 0) return FrameResult::Closed;
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return errno == ECONNRESET ? FrameResult::Closed : FrameResult::Failed;
    }
    done += static_cast<size_t>(got);
  }
  return FrameResult::Done;
}

FrameResult FrameChannel::Send(const std::string& payload,
                               std::optional<Deadline> deadline) {
  if (payload.size() > kMaximumFrame) return FrameResult::Malformed;
  const auto length = static_cast<uint32_t>(payload.size());
  char header[4];
  for (int index = 0; index < 4; ++index) header[index] = static_cast<char>(length >> (8 * index));
  // The length and the payload go out from where they are: a frame assembled in a buffer of its
  // own would be one more copy of a password to wipe.
  const size_t total = payload.size() + sizeof header;
  size_t done = 0;
  while (done < total) {
    if (const FrameResult waited = Wait(POLLOUT, deadline); waited != FrameResult::Done)
      return waited;
    iovec parts[2];
    int count = 0;
    if (done < sizeof header) parts[count++] = {header + done, sizeof header - done};
    const size_t payloadDone = done < sizeof header ? 0 : done - sizeof header;
    parts[count++] = {const_cast<char*>(payload.data()) + payloadDone, payload.size() - payloadDone};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = static_cast<size_t>(count);
    // No SIGPIPE when the other end is gone: that is an answer like any other.
    const ssize_t sent = ::sendmsg(descriptor_, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return errno == EPIPE || errno == ECONNRESET ? FrameResult::Closed : FrameResult::Failed;
    }
    done += static_cast<size_t>(sent);
  }
  return FrameResult::Done;
}

FrameResult FrameChannel::Receive(std::string& payload, std::optional<Deadline> deadline) {
  unsigned char header[4];
  if (const FrameResult read = ReadExactly(reinterpret_cast<char*>(header), 4, deadline);
      read != FrameResult::Done)
    return read;
  const uint32_t length = header[0] | (header[1] << 8) | (header[2] << 16) |
                          (static_cast<uint32_t>(header[3]) << 24);
  if (length == 0 || length > kMaximumFrame) return FrameResult::Malformed;
  payload.assign(length, '\0');
  return ReadExactly(payload.data(), length, deadline);
}

}  // namespace platform::remote
