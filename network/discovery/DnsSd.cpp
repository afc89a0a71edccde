// SPDX-License-Identifier: GPL-3.0-or-later
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>

#include <chrono>

#include "network/discovery/DiscoverySources.h"
#include "network/discovery/DnsSdServers.h"
#include "network/discovery/ListeningWindow.h"
#include "network/net/BoundedConnect.h"

namespace platform::discovery {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* kServiceType = "_smb._tcp";
constexpr int kMaxResolvers = 128;
constexpr int kMaxRounds = 100000;

struct Browse {
  AvahiClient* client = nullptr;
  std::vector<DnsSdAnswer> answers;
  int started = 0;
  int pending = 0;
  int failures = 0;
  bool allForNow = false;
  bool failed = false;
};

void OnResolved(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol, AvahiResolverEvent event,
                const char* name, const char*, const char*, const char* hostName, const AvahiAddress* address,
                uint16_t port, AvahiStringList*, AvahiLookupResultFlags, void* data) {
  Browse& browse = *static_cast<Browse*>(data);
  if (event == AVAHI_RESOLVER_FOUND && address != nullptr) {
    char text[AVAHI_ADDRESS_STR_MAX] = {};
    avahi_address_snprint(text, sizeof text, address);
    browse.answers.push_back(DnsSdAnswer{name != nullptr ? name : "", hostName != nullptr ? hostName : "", text,
                                         interface > 0 ? static_cast<unsigned>(interface) : 0, port});
  } else {
    ++browse.failures;
  }
  avahi_service_resolver_free(resolver);
  --browse.pending;
}

void OnBrowsed(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
               const char* name, const char* type, const char* domain, AvahiLookupResultFlags, void* data) {
  Browse& browse = *static_cast<Browse*>(data);
  switch (event) {
    case AVAHI_BROWSER_NEW:
      if (browse.started >= kMaxResolvers) return;
      ++browse.started;
      if (avahi_service_resolver_new(browse.client, interface, protocol, name, type, domain, AVAHI_PROTO_UNSPEC,
                                     static_cast<AvahiLookupFlags>(0), OnResolved, &browse) != nullptr)
        ++browse.pending;
      else
        ++browse.failures;
      break;
    case AVAHI_BROWSER_ALL_FOR_NOW:
      browse.allForNow = true;
      break;
    case AVAHI_BROWSER_FAILURE:
      browse.failed = true;
      break;
    default:
      break;
  }
}

void OnClientState(AvahiClient*, AvahiClientState, void*) {}

}  // namespace

DiscoveryResult RunDnsSd(const DiscoveryOptions& options) {
  DiscoveryResult result;
  DiscoverySourceReport report;
  report.source = kSourceDnsSd;
  const Clock::time_point start = Clock::now();
  const auto finish = [&](const std::string& summary, bool ran) {
    report.ran = ran;
    report.summary = std::string(kSourceDnsSd) + ": " + summary;
    report.elapsedMilliseconds = static_cast<int>(std::chrono::duration_cast<milliseconds>(Clock::now() - start).count());
    result.reports.push_back(report);
    return result;
  };
  if (!options.useDnsSd) return finish("not used", false);

  AvahiSimplePoll* poll = avahi_simple_poll_new();
  if (poll == nullptr) return finish("could not create a poll loop", false);
  Browse browse;
  int error = 0;
  browse.client = avahi_client_new(avahi_simple_poll_get(poll), static_cast<AvahiClientFlags>(0), OnClientState,
                                   nullptr, &error);
  if (browse.client == nullptr) {
    avahi_simple_poll_free(poll);
    // Without a daemon (or without the bus that leads to it) there is nothing to ask.
    if (error == AVAHI_ERR_NO_DAEMON || error == AVAHI_ERR_DBUS_ERROR)
      return finish("avahi-daemon is not running", false);
    return finish(std::string("avahi-daemon could not be reached: ") + avahi_strerror(error), false);
  }
  AvahiServiceBrowser* browser =
      avahi_service_browser_new(browse.client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, kServiceType, nullptr,
                                static_cast<AvahiLookupFlags>(0), OnBrowsed, &browse);
  if (browser == nullptr) {
    const std::string why = avahi_strerror(avahi_client_errno(browse.client));
    avahi_client_free(browse.client);
    avahi_simple_poll_free(poll);
    return finish("browsing failed: " + why, false);
  }
  // Announcements are taken for the window; resolutions begun in it get the resolve bound more.
  // The daemon's "all for now" after its first round settles the browse: the wait ends once
  // no resolution is pending.
  ListeningWindow window(start, milliseconds(options.windowMilliseconds), options.closeWhenSettled);
  const Clock::time_point resolveEnd =
      start + milliseconds(options.windowMilliseconds + options.resolveTimeoutMilliseconds);
  bool settled = false;
  for (int round = 0; round < kMaxRounds && !browse.failed; ++round) {
    const Clock::time_point now = Clock::now();
    if (browse.allForNow && browse.pending == 0 && !settled) {
      window.SettleAt(now);
      settled = true;
    }
    const Clock::time_point windowEnd = window.End();
    if (browse.pending == 0 && now >= windowEnd) break;
    if (now >= resolveEnd) break;
    const Clock::time_point until = browse.pending == 0 || now < windowEnd ? windowEnd : resolveEnd;
    const auto wait = std::chrono::duration_cast<milliseconds>(until - now).count() + 1;
    if (avahi_simple_poll_iterate(poll, static_cast<int>(wait)) != 0) break;
  }
  DnsSdTally tally;
  tally.browseFailed = browse.failed;
  tally.resolveFailures = browse.failures + browse.pending;
  // Freeing the client frees the browser and any resolver still pending.
  avahi_client_free(browse.client);
  avahi_simple_poll_free(poll);

  std::vector<net::SocketAddress> addresses;
  for (const DnsSdAnswer& answer : browse.answers) {
    net::SocketAddress address;
    net::MakeSocketAddress(answer.address, 445, answer.interfaceIndex, address);
    addresses.push_back(address);
  }
  const std::vector<bool> smb = net::WhichAccepted(net::ConnectTcp(
      addresses, std::chrono::milliseconds(options.smbCheckTimeoutMilliseconds), net::ConnectWait::UntilAll));
  result.servers = DnsSdServers(browse.answers, smb, tally);
  report.listening = window.Reason();
  return finish(DescribeDnsSd(result.servers, tally, window), true);
}

}  // namespace platform::discovery
