// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/net/DatagramExchange.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

using namespace platform::net;
using platform::host::Descriptor;
using namespace std::chrono_literals;

// A UDP socket on a free loopback port.
struct UdpPort {
  Descriptor socket{::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
  SocketAddress address;

  UdpPort() {
    MakeSocketAddress("127.0.0.1", 0, 0, address);
    EXPECT_EQ(::bind(socket.Get(), reinterpret_cast<sockaddr*>(&address.storage), address.length), 0);
    socklen_t length = address.length;
    ::getsockname(socket.Get(), reinterpret_cast<sockaddr*>(&address.storage), &length);
  }
  void SendTo(const SocketAddress& to, const std::string& text) const {
    EXPECT_EQ(::sendto(socket.Get(), text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to.storage),
                       to.length),
              static_cast<ssize_t>(text.size()));
  }
  // The next datagram, or "" when none came within the bound.
  std::string Receive() const {
    pollfd reading{socket.Get(), POLLIN, 0};
    if (::poll(&reading, 1, 5000) != 1) return {};
    char buffer[256];
    const ssize_t got = ::recv(socket.Get(), buffer, sizeof buffer, 0);
    return got < 0 ? std::string() : std::string(buffer, static_cast<size_t>(got));
  }
  uint16_t Port() const { return ntohs(reinterpret_cast<const sockaddr_in*>(&address.storage)->sin_port); }
};

struct Seen {
  std::string bytes;
  uint16_t senderPort = 0;
  size_t socket = 0;
};

Seen Record(const Datagram& datagram) {
  return {std::string(datagram.bytes), ntohs(reinterpret_cast<const sockaddr_in*>(datagram.sender)->sin_port),
          datagram.socket};
}

// The round as a deadline alone: wait until it, then end; counts how often it ran.
DatagramExchange::Round UntilDeadline(Clock::time_point deadline, int& rounds) {
  return [deadline, &rounds](Clock::time_point now) -> std::optional<Clock::time_point> {
    ++rounds;
    if (now >= deadline) return std::nullopt;
    return deadline;
  };
}

TEST(DatagramExchangeTest, SendsToEveryAddressAndHandsOverEachReplyWithItsSenderAndSocket) {
  UdpPort first, second, peerA, peerB;
  DatagramExchange exchange(100, 1500);
  const size_t asking = exchange.Add(std::move(first.socket));
  const size_t other = exchange.Add(std::move(second.socket));
  ASSERT_EQ(exchange.SocketCount(), 2u);

  SocketAddress unreachableFamily;
  ASSERT_TRUE(MakeSocketAddress("::1", 9, 0, unreachableFamily));
  EXPECT_EQ(exchange.Send(asking, "x", unreachableFamily), EAFNOSUPPORT);
  // The failed send is counted and does not keep the datagram from the others.
  EXPECT_EQ(exchange.SendToEach(asking, "probe", {peerA.address, unreachableFamily, peerB.address}), 1);
  ASSERT_EQ(peerA.Receive(), "probe");
  ASSERT_EQ(peerB.Receive(), "probe");
  peerA.SendTo(first.address, "from A");
  peerB.SendTo(second.address, "from B");

  std::vector<Seen> seen;
  int rounds = 0;
  exchange.Run(UntilDeadline(Clock::now() + 10s, rounds), [&](const Datagram& datagram) {
    seen.push_back(Record(datagram));
    return seen.size() == 2 ? DatagramVerdict::Stop : DatagramVerdict::Continue;
  });
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].bytes, "from A");
  EXPECT_EQ(seen[0].senderPort, peerA.Port());
  EXPECT_EQ(seen[0].socket, asking);
  EXPECT_EQ(seen[1].bytes, "from B");
  EXPECT_EQ(seen[1].senderPort, peerB.Port());
  EXPECT_EQ(seen[1].socket, other);
  EXPECT_EQ(exchange.Received(), 2);
}

TEST(DatagramExchangeTest, StopEndsTheExchangeAtOnceAndALongDatagramIsCut) {
  UdpPort own, peer;
  DatagramExchange exchange(100, 4);
  exchange.Add(std::move(own.socket));
  peer.SendTo(own.address, "abcdefgh");
  peer.SendTo(own.address, "left unread");

  std::vector<std::string> seen;
  int rounds = 0;
  exchange.Run(UntilDeadline(Clock::now() + 10s, rounds), [&](const Datagram& datagram) {
    seen.emplace_back(datagram.bytes);
    return DatagramVerdict::Stop;
  });
  EXPECT_EQ(seen, std::vector<std::string>{"abcd"});
  EXPECT_EQ(rounds, 1);
}

// Replies beyond the bound stay queued on the socket; watching it would end every wait at once.
TEST(DatagramExchangeTest, ReadsNoMoreThanTheBoundAndThenWaitsForTheDeadlineWithoutSpinning) {
  UdpPort own, peer;
  DatagramExchange exchange(3, 64);
  exchange.Add(std::move(own.socket));
  for (int i = 0; i < 5; ++i) peer.SendTo(own.address, "reply " + std::to_string(i));

  int handed = 0;
  int rounds = 0;
  const Clock::time_point deadline = Clock::now() + 300ms;
  exchange.Run(UntilDeadline(deadline, rounds), [&](const Datagram&) {
    ++handed;
    return DatagramVerdict::Continue;
  });
  EXPECT_EQ(handed, 3);
  EXPECT_EQ(exchange.Received(), 3);
  EXPECT_GE(Clock::now(), deadline);
  EXPECT_LT(rounds, 20);
}

}  // namespace
