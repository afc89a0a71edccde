// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/net/BoundedConnect.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cerrno>

namespace {

using namespace platform::net;
using platform::host::Descriptor;

// A loopback socket bound to a free port; listening with the given backlog, or not at all.
struct LoopbackPort {
  Descriptor socket{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  SocketAddress address;

  explicit LoopbackPort(int backlog) {
    MakeSocketAddress("127.0.0.1", 0, 0, address);
    EXPECT_EQ(::bind(socket.Get(), reinterpret_cast<sockaddr*>(&address.storage), address.length), 0);
    socklen_t length = address.length;
    ::getsockname(socket.Get(), reinterpret_cast<sockaddr*>(&address.storage), &length);
    if (backlog >= 0) {
      EXPECT_EQ(::listen(socket.Get(), backlog), 0);
    }
  }
};

TEST(BoundedConnectTest, UntilAllJudgesEveryAddressInItsOrder) {
  LoopbackPort listening(8);
  LoopbackPort closed(-1);  // bound but not listening: the connect is refused
  const auto attempts =
      ConnectTcp({closed.address, listening.address, listening.address}, std::chrono::seconds(5), ConnectWait::UntilAll);
  ASSERT_EQ(attempts.size(), 3u);
  EXPECT_EQ(attempts[0].state, ConnectState::Failed);
  EXPECT_EQ(attempts[0].error, ECONNREFUSED);
  EXPECT_EQ(attempts[1].state, ConnectState::Accepted);
  EXPECT_EQ(attempts[2].state, ConnectState::Accepted);
  EXPECT_EQ(WhichAccepted(attempts), (std::vector<bool>{false, true, true}));
}

// A listener whose accept queue is full drops the SYN, so a connect to it neither succeeds nor
// fails: what a silent host looks like, on loopback.
TEST(BoundedConnectTest, SilentPeerStaysUnsettledAndUntilFirstDoesNotWaitForIt) {
  LoopbackPort silent(0);
  Descriptor filler(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  ASSERT_EQ(::connect(filler.Get(), reinterpret_cast<const sockaddr*>(&silent.address.storage), silent.address.length), 0);
  LoopbackPort listening(8);

  const auto bounded = ConnectTcp({silent.address}, std::chrono::milliseconds(300), ConnectWait::UntilAll);
  ASSERT_EQ(bounded.size(), 1u);
  EXPECT_EQ(bounded[0].state, ConnectState::Unsettled);

  const auto bound = std::chrono::seconds(20);
  const auto start = Clock::now();
  const auto first = ConnectTcp({silent.address, listening.address}, bound, ConnectWait::UntilFirst);
  EXPECT_LT(Clock::now() - start, bound);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].state, ConnectState::Unsettled);
  EXPECT_EQ(first[1].state, ConnectState::Accepted);
}

}  // namespace
