// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <sys/socket.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/Descriptor.h"
#include "network/net/BoundedConnect.h"
#include "network/net/SocketAddress.h"

// The one send-and-listen loop of the UDP sources (the NetBIOS name query, WS-Discovery): UDP
// sockets that send to one or many addresses, then wait for replies until the caller's deadline,
// a bounded number of datagrams in all, each handed over with its sender and the socket it came
// in on. Opens and configures no socket (broadcast permission, multicast interface and hops are
// the caller's) and reads nothing into a datagram: which replies count is the caller's to judge.
namespace platform::net {

struct Datagram {
  std::string_view bytes;
  const sockaddr* sender = nullptr;
  size_t socket = 0;  // the index that Add gave the socket it came in on
};

enum class DatagramVerdict { Continue, Stop };

class DatagramExchange {
 public:
  // A longer datagram is handed over cut to largestDatagram bytes; once maxDatagrams have come
  // in, the rest stay unread (a flood costs the bound, not the time until the deadline).
  DatagramExchange(int maxDatagrams, size_t largestDatagram);

  // The socket's index, in the order of the calls.
  size_t Add(host::Descriptor socket);
  size_t SocketCount() const { return sockets_.size(); }

  // 0 when the datagram went out, else the errno.
  int Send(size_t socket, std::string_view bytes, const SocketAddress& to) const;
  // The same datagram to every address, in their order; how many sends failed.
  int SendToEach(size_t socket, std::string_view bytes, const std::vector<SocketAddress>& to) const;

  // Before each wait the round sends what is due and answers until when to wait, or nothing
  // when the exchange is over. A wait ends at that time or as soon as datagrams came in; each
  // is handed to onDatagram, and Stop ends the exchange after it. At most kMaxRounds rounds.
  using Round = std::function<std::optional<Clock::time_point>(Clock::time_point now)>;
  using DatagramHandler = std::function<DatagramVerdict(const Datagram&)>;
  void Run(const Round& round, const DatagramHandler& onDatagram);

  int Received() const { return received_; }

  static constexpr int kMaxRounds = 100000;

 private:
  // False when onDatagram stopped the exchange.
  bool ReadReady(size_t socket, const DatagramHandler& onDatagram);

  int maxDatagrams_;
  std::string buffer_;
  std::vector<host::Descriptor> sockets_;
  int received_ = 0;
};

}  // namespace platform::net
