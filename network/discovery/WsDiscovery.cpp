// SPDX-License-Identifier: GPL-3.0-or-later
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <random>
#include <thread>

#include "network/discovery/Discovery.h"
#include "network/discovery/DiscoveryReport.h"
#include "network/discovery/DiscoverySources.h"
#include "network/discovery/HttpExchange.h"
#include "network/discovery/ListeningWindow.h"
#include "network/discovery/WsdExchange.h"
#include "network/discovery/WsdMessages.h"
#include "network/net/BoundedConnect.h"
#include "network/net/DatagramExchange.h"
#include "network/net/NetworkInterfaces.h"

namespace platform::discovery {
namespace {

using net::Clock;
using std::chrono::milliseconds;

constexpr uint16_t kDiscoveryPort = 3702;
constexpr uint16_t kSmbPort = 445;
// SOAP over UDP repeats a multicast message twice after the first send, at a random delay of
// 50 to 250 ms that doubles each time up to 500 ms.
constexpr int kMulticastRepeats = 2;
constexpr int kMinDelayMilliseconds = 50;
constexpr int kMaxDelayMilliseconds = 250;
constexpr int kUpperDelayMilliseconds = 500;
// A target answers a multicast Probe after a random delay of at most APP_MAX_DELAY (WS-Discovery,
// 500 ms), counted from the copy it heard; the margin is for the answer's way back and a busy
// receiver. Once that has passed after the last copy, no further device can answer.
constexpr int kAppMaxDelayMilliseconds = 500;
constexpr int kAnswerMarginMilliseconds = 150;
constexpr int kMaxDatagrams = 4096;
// The largest UDP payload there is, so that no datagram is read truncated.
constexpr size_t kLargestDatagram = 65536;

// One socket of the exchange: its index there is the channel's index in the list.
struct Channel {
  std::string interfaceName;
  unsigned index = 0;
  bool ipv6 = false;
  net::SocketAddress group;
};

host::Descriptor OpenChannel(const net::LinkInterface& link, bool ipv6, Channel& channel, std::string& error) {
  channel.interfaceName = link.name;
  channel.index = link.index;
  channel.ipv6 = ipv6;
  host::Descriptor socket(::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  const int fd = socket.Get();
  if (fd < 0) {
    error = std::strerror(errno);
    return socket;
  }
  bool ok = true;
  if (ipv6) {
    const int on = 1;
    const int hops = 1;
    const int index = static_cast<int>(link.index);
    sockaddr_in6 local = *link.ipv6LinkLocal;
    local.sin6_port = 0;
    ok = setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) == 0 &&
         bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 &&
         setsockopt(fd, IPPROTO_IPV6, IPV6_MULTICAST_IF, &index, sizeof index) == 0 &&
         setsockopt(fd, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, &hops, sizeof hops) == 0;
    ok = ok && net::MakeSocketAddress("ff02::c", kDiscoveryPort, link.index, channel.group);
  } else {
    const unsigned char ttl = 1;
    sockaddr_in local = *link.ipv4;
    local.sin_port = 0;
    ip_mreqn request{};
    request.imr_ifindex = static_cast<int>(link.index);
    ok = bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 &&
         setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &request, sizeof request) == 0 &&
         setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) == 0;
    ok = ok && net::MakeSocketAddress("239.255.255.250", kDiscoveryPort, 0, channel.group);
  }
  if (!ok) {
    error = link.name + (ipv6 ? " IPv6: " : " IPv4: ") + std::strerror(errno);
    socket.Close();
  }
  return socket;
}

// The times of the Probe's sends, from the start of the window.
std::vector<int> SendSchedule(std::mt19937& random) {
  std::vector<int> at{0};
  int delay = std::uniform_int_distribution<int>(kMinDelayMilliseconds, kMaxDelayMilliseconds)(random);
  for (int repeat = 0; repeat < kMulticastRepeats; ++repeat) {
    at.push_back(at.back() + delay);
    delay = std::min(delay * 2, kUpperDelayMilliseconds);
  }
  return at;
}

struct PendingResolve {
  size_t endpoint = 0;
  size_t answer = 0;
  std::string message;
  Clock::time_point resendAt;
  bool resent = false;
};

struct Device {
  std::string endpoint;
  WsdAnswer answer;
  std::optional<MetadataLocation> location;
  std::string addressText;
  unsigned scope = 0;
  bool metadataRead = false;
  std::string metadataError;
  WsdMetadata metadata;
};

void ReadMetadata(Device& device, const std::string& from, int timeoutMilliseconds) {
  const MetadataLocation& location = *device.location;
  net::SocketAddress address;
  if (!net::MakeSocketAddress(location.address, static_cast<uint16_t>(location.port), device.scope, address)) {
    device.metadataError = "bad address";
    return;
  }
  const std::string messageId = NewMessageId();
  const std::string request =
      BuildHttpPost(location, BuildGet(messageId, device.endpoint, from));
  std::string body;
  if (!ExchangeHttp(address, request, timeoutMilliseconds, body, device.metadataError)) return;
  device.metadataRead = ParseMetadataReply(body, messageId, device.metadata, device.metadataError);
}

}  // namespace

DiscoveryResult RunWsDiscovery(const DiscoveryOptions& options) {
  DiscoveryResult result;
  DiscoverySourceReport report;
  report.source = kSourceWsDiscovery;
  const Clock::time_point start = Clock::now();
  const auto finish = [&](std::string summary, bool ran) {
    report.ran = ran;
    report.summary = std::string(kSourceWsDiscovery) + ": " + summary;
    report.elapsedMilliseconds =
        static_cast<int>(std::chrono::duration_cast<milliseconds>(Clock::now() - start).count());
    result.reports.push_back(report);
    return result;
  };
  if (!options.useWsDiscovery) return finish("not used", false);

  std::vector<Channel> channels;
  net::DatagramExchange udp(kMaxDatagrams, kLargestDatagram);
  std::string openError;
  for (const net::LinkInterface& link : net::SuitableInterfaces()) {
    for (const bool ipv6 : {false, true}) {
      if (ipv6 ? !link.ipv6LinkLocal : !link.ipv4) continue;
      Channel channel;
      host::Descriptor socket = OpenChannel(link, ipv6, channel, openError);
      if (socket.Get() < 0) continue;
      udp.Add(std::move(socket));
      channels.push_back(channel);
    }
  }
  int sendErrors = 0;
  const auto sendOn = [&](size_t channel, const std::string& message) {
    if (udp.Send(channel, message, channels[channel].group) != 0) ++sendErrors;
  };
  if (channels.empty())
    return finish(openError.empty() ? "no interface to probe from (up, multicast, not loopback)"
                                    : "could not open a socket on any interface (" + openError + ")",
                  false);

  std::random_device seed;
  std::mt19937 random(seed());
  WsdExchange exchange;
  const std::string probeId = NewMessageId();
  const std::string probe = BuildProbe(probeId);
  exchange.ProbeSent(probeId);
  const std::vector<int> schedule = SendSchedule(random);
  ListeningWindow window(start, milliseconds(options.windowMilliseconds), options.closeWhenSettled);
  window.SettleAt(start + milliseconds(schedule.back() + kAppMaxDelayMilliseconds + kAnswerMarginMilliseconds));
  const Clock::time_point windowEnd = window.End();
  Clock::time_point resolveDeadline = windowEnd;
  std::vector<PendingResolve> resolves;
  size_t nextSend = 0;
  const auto round = [&](Clock::time_point now) -> std::optional<Clock::time_point> {
    if (now >= windowEnd) {
      exchange.CloseProbes();
      if (!exchange.ResolvesPending() || now >= resolveDeadline) return std::nullopt;
    }
    while (nextSend < schedule.size() && start + milliseconds(schedule[nextSend]) <= now &&
           start + milliseconds(schedule[nextSend]) < windowEnd) {
      for (size_t channel = 0; channel < channels.size(); ++channel) sendOn(channel, probe);
      ++nextSend;
    }
    for (const auto& [endpoint, answer] : exchange.NeedingResolve()) {
      PendingResolve pending{endpoint, answer, NewMessageId(),
                             now + milliseconds(std::uniform_int_distribution<int>(
                                       kMinDelayMilliseconds, kMaxDelayMilliseconds)(random)),
                             false};
      exchange.ResolveSent(endpoint, answer, pending.message);
      const WsdAnswer& sent = exchange.Endpoints()[endpoint].answers[answer];
      sendOn(static_cast<size_t>(sent.channel), BuildResolve(pending.message, exchange.Endpoints()[endpoint].endpoint));
      resolveDeadline = std::max(resolveDeadline, now + milliseconds(options.resolveTimeoutMilliseconds));
      resolves.push_back(std::move(pending));
    }
    Clock::time_point wake = now < windowEnd ? windowEnd : resolveDeadline;
    if (nextSend < schedule.size()) wake = std::min(wake, start + milliseconds(schedule[nextSend]));
    for (PendingResolve& pending : resolves) {
      const WsdAnswer& answer = exchange.Endpoints()[pending.endpoint].answers[pending.answer];
      if (pending.resent || answer.resolved) continue;
      if (pending.resendAt <= now) {
        sendOn(static_cast<size_t>(answer.channel),
               BuildResolve(pending.message, exchange.Endpoints()[pending.endpoint].endpoint));
        pending.resent = true;
      } else {
        wake = std::min(wake, pending.resendAt);
      }
    }
    return wake;
  };
  udp.Run(round, [&](const net::Datagram& datagram) {
    // A reply from the other family cannot have come from the link this channel probes.
    if (datagram.sender->sa_family == (channels[datagram.socket].ipv6 ? AF_INET6 : AF_INET))
      exchange.OnDatagram(datagram.bytes, net::AddressText(datagram.sender, false),
                          static_cast<int>(datagram.socket));
    return net::DatagramVerdict::Continue;
  });

  // Every device answering probes is asked for its name and tried on port 445, all at once.
  const std::string from = NewMessageId();
  std::vector<Device> devices;
  std::vector<net::SocketAddress> smbAddresses;
  for (const WsdEndpoint& endpoint : exchange.Endpoints()) {
    for (const WsdAnswer* answer : WsdExchange::AnswersToQuery(endpoint)) {
      Device device;
      device.endpoint = endpoint.endpoint;
      device.answer = *answer;
      device.location = WsdExchange::MetadataLocationOf(*answer);
      device.scope = channels[static_cast<size_t>(answer->channel)].index;
      net::SocketAddress smbAddress;
      net::MakeSocketAddress(answer->address, kSmbPort, device.scope, smbAddress);
      device.addressText = net::AddressText(reinterpret_cast<const sockaddr*>(&smbAddress.storage), true);
      devices.push_back(std::move(device));
      smbAddresses.push_back(smbAddress);
    }
  }
  std::vector<std::thread> readers;
  for (Device& device : devices)
    if (device.location)
      readers.emplace_back(ReadMetadata, std::ref(device), std::cref(from), options.httpTimeoutMilliseconds);
  const std::vector<bool> smb = net::WhichAccepted(
      net::ConnectTcp(smbAddresses, milliseconds(options.smbCheckTimeoutMilliseconds), net::ConnectWait::UntilAll));
  for (std::thread& reader : readers) reader.join();

  WsdTally tally;
  tally.devices = static_cast<int>(devices.size());
  tally.channels = static_cast<int>(channels.size());
  tally.counts = exchange.Counts();
  tally.sendErrors = sendErrors;
  for (const Channel& channel : channels)
    tally.interfaces.push_back(channel.interfaceName + (channel.ipv6 ? " IPv6" : " IPv4"));
  for (size_t i = 0; i < devices.size(); ++i) {
    const Device& device = devices[i];
    if (device.location && !device.metadataRead) ++tally.metadataUnread;
    if (!smb[i]) {
      ++tally.withoutSmb;
      continue;
    }
    DiscoveredServer server;
    server.address = device.addressText;
    server.name = device.metadataRead && device.metadata.hasComputer ? device.metadata.computer.name
                                                                      : device.addressText;
    if (device.metadataRead && device.metadata.hasComputer) {
      server.workgroup = device.metadata.computer.workgroup;
      server.isDomain = device.metadata.computer.isDomain;
    } else {
      ++tally.unnamed;
    }
    server.sources = {kSourceWsDiscovery};
    MergeServers(result.servers, {server});
  }
  report.listening = window.Reason();
  return finish(DescribeWsDiscovery(result.servers, tally, window), true);
}

}  // namespace platform::discovery
