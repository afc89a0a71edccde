// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/gate/NetbiosLookup.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "base/Deadline.h"
#include "host/Descriptor.h"
#include "network/net/DatagramExchange.h"
#include "network/net/NetworkInterfaces.h"
#include "network/gate/NetbiosPacket.h"

namespace platform::gate {
namespace {

using net::Clock;

constexpr uint16_t kNameServicePort = 137;
// The name service's datagrams are at most 576 bytes long.
constexpr size_t kLargestAnswer = 576;
// Far more answers than a link's hosts give to one query: only a flood reaches it.
constexpr int kMaxAnswers = 4096;
// Broadcasts get lost: the query is sent again every 250 ms until the bound.
constexpr std::chrono::milliseconds kResendInterval(250);

}  // namespace

std::string QueryNetbiosName(const std::string& name, std::chrono::milliseconds bound,
                             std::string* sentOn) {
  if (name.empty() || name.size() > kNetbiosNameLength) return {};
  std::vector<net::SocketAddress> targets;
  std::string where;
  for (const net::BroadcastInterface& link : net::BroadcastInterfaces()) {
    const std::string text = net::AddressText(reinterpret_cast<const sockaddr*>(&link.broadcast), false);
    net::SocketAddress target;
    if (!net::MakeSocketAddress(text, kNameServicePort, 0, target)) continue;
    targets.push_back(target);
    where += (where.empty() ? "" : ", ") + link.name + " (" + text + ")";
  }
  if (sentOn) *sentOn = targets.empty() ? "no interface that can broadcast" : where;
  if (targets.empty()) return {};
  host::Descriptor socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (socket.Get() < 0) return {};
  const int on = 1;
  ::setsockopt(socket.Get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  std::random_device random;
  const auto transaction = static_cast<uint16_t>(random());
  const std::vector<uint8_t> query = BuildNameQuery(transaction, name);
  const std::string_view queryBytes(reinterpret_cast<const char*>(query.data()), query.size());

  net::DatagramExchange exchange(kMaxAnswers, kLargestAnswer);
  const size_t only = exchange.Add(std::move(socket));
  const Deadline deadline = Deadline::After(bound);
  auto nextSend = Clock::now();
  std::string found;
  const auto round = [&](Clock::time_point now) -> std::optional<Clock::time_point> {
    if (now >= deadline.When()) return std::nullopt;
    if (now >= nextSend) {
      // Ignored on purpose: a link that refuses the broadcast leaves the others, and the
      // lookup then simply finds nothing there.
      (void)exchange.SendToEach(only, queryBytes, targets);
      nextSend = now + kResendInterval;
    }
    return std::min(deadline.When(), nextSend);
  };
  // Any host on the link may answer for the name; the transaction id ties the answer to this query.
  exchange.Run(round, [&](const net::Datagram& answer) {
    if (answer.bytes.empty()) return net::DatagramVerdict::Continue;
    found = ParseNameAnswer(reinterpret_cast<const uint8_t*>(answer.bytes.data()), answer.bytes.size(),
                            transaction);
    return found.empty() ? net::DatagramVerdict::Continue : net::DatagramVerdict::Stop;
  });
  return found;
}

}  // namespace platform::gate
