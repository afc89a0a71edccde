// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/net/DatagramExchange.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

namespace platform::net {
namespace {

// Drained a bounded number at a time, so that a flood on one socket cannot starve the others.
constexpr int kBatchPerSocket = 64;
// A wait never outlasts a minute, so a far deadline still lets the round look at the clock.
constexpr auto kLongestWait = std::chrono::minutes(1);

}  // namespace

DatagramExchange::DatagramExchange(int maxDatagrams, size_t largestDatagram)
    : maxDatagrams_(maxDatagrams), buffer_(largestDatagram, '\0') {}

size_t DatagramExchange::Add(host::Descriptor socket) {
  sockets_.push_back(std::move(socket));
  return sockets_.size() - 1;
}

int DatagramExchange::Send(size_t socket, std::string_view bytes, const SocketAddress& to) const {
  if (::sendto(sockets_[socket].Get(), bytes.data(), bytes.size(), 0,
               reinterpret_cast<const sockaddr*>(&to.storage), to.length) < 0)
    return errno;
  return 0;
}

int DatagramExchange::SendToEach(size_t socket, std::string_view bytes, const std::vector<SocketAddress>& to) const {
  int failed = 0;
  for (const SocketAddress& address : to)
    if (Send(socket, bytes, address) != 0) ++failed;
  return failed;
}

bool DatagramExchange::ReadReady(size_t socket, const DatagramHandler& onDatagram) {
  for (int taken = 0; taken < kBatchPerSocket && received_ < maxDatagrams_; ++taken) {
    sockaddr_storage from{};
    socklen_t fromLength = sizeof from;
    const ssize_t got = ::recvfrom(sockets_[socket].Get(), buffer_.data(), buffer_.size(), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (got < 0) break;
    ++received_;
    const Datagram datagram{std::string_view(buffer_.data(), static_cast<size_t>(got)),
                            reinterpret_cast<const sockaddr*>(&from), socket};
    if (onDatagram(datagram) == DatagramVerdict::Stop) return false;
  }
  return true;
}

void DatagramExchange::Run(const Round& round, const DatagramHandler& onDatagram) {
  std::vector<pollfd> polled;
  for (const host::Descriptor& socket : sockets_) polled.push_back(pollfd{socket.Get(), POLLIN, 0});
  for (int rounds = 0; rounds < kMaxRounds; ++rounds) {
    const std::optional<Clock::time_point> wake = round(Clock::now());
    if (!wake) return;
    // Once the count is full the sockets are no longer watched: datagrams still queued on them
    // would end every wait at once and turn the rest of the exchange into a busy loop.
    const bool full = received_ >= maxDatagrams_;
    const Deadline until = Deadline::At(std::min(*wake, Clock::now() + kLongestWait));
    if (!PollUntil(full ? std::span<pollfd>() : std::span<pollfd>(polled), until)) continue;
    for (size_t socket = 0; socket < polled.size(); ++socket)
      if ((polled[socket].revents & POLLIN) != 0 && !ReadReady(socket, onDatagram)) return;
  }
}

}  // namespace platform::net
