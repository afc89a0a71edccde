// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/gate/HostGate.h"

#include <netdb.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include <fstream>
#include <sstream>

#include "base/AsciiCase.h"
#include "base/Deadline.h"
#include "platform/ErrnoMapping.h"
#include "platform/Errors.h"
#include "network/net/BoundedConnect.h"
#include "network/gate/NetbiosLookup.h"

namespace platform::gate {
namespace {

using Clock = std::chrono::steady_clock;

using net::SocketAddress;

enum class Lookup { Found, Unknown, TimedOut };

// A lookup can outlive the caller's deadline (a hung resolver); it then finishes on its own
// thread into state that it shares, and nobody waits for it.
struct LookupState {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::vector<SocketAddress> addresses;
};

constexpr size_t kMaximumAddresses = 4;
constexpr std::chrono::milliseconds kBroadcastBound{750};
constexpr uint16_t kPorts[] = {445, 139};

bool ParseLiteral(const std::string& host, std::vector<SocketAddress>& addresses) {
  SocketAddress address;
  if (!net::MakeSocketAddress(host, 0, 0, address)) return false;
  addresses.push_back(address);
  return true;
}

Lookup LookUp(const std::string& host, const Deadline& deadline,
              std::vector<SocketAddress>& addresses) {
  auto state = std::make_shared<LookupState>();
  try {
    std::thread([state, host] {
      addrinfo hints{};
      hints.ai_family = AF_UNSPEC;
      hints.ai_socktype = SOCK_STREAM;
      addrinfo* found = nullptr;
      std::vector<SocketAddress> result;
      if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0) {
        for (const addrinfo* entry = found; entry && result.size() < kMaximumAddresses;
             entry = entry->ai_next) {
          if (entry->ai_addrlen > sizeof(sockaddr_storage)) continue;
          SocketAddress address;
          std::memcpy(&address.storage, entry->ai_addr, entry->ai_addrlen);
          address.length = entry->ai_addrlen;
          result.push_back(address);
        }
        ::freeaddrinfo(found);
      }
      std::lock_guard lock(state->mutex);
      state->addresses = std::move(result);
      state->done = true;
      state->finished.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return Lookup::Unknown;  // no thread to spare: leave the lookup to libsmbclient
  }
  std::unique_lock lock(state->mutex);
  if (!state->finished.wait_until(lock, deadline.When(), [&] { return state->done; })) return Lookup::TimedOut;
  if (state->addresses.empty()) return Lookup::Unknown;
  addresses = state->addresses;
  return Lookup::Found;
}

// Tries every address on both ports at once, so that a silent port 445 does not delay 139.
uint32_t ConnectAny(const std::vector<SocketAddress>& addresses, std::chrono::milliseconds bound) {
  std::vector<SocketAddress> targets;
  for (SocketAddress address : addresses) {
    for (uint16_t port : kPorts) {
      net::SetPort(address, port);
      targets.push_back(address);
    }
  }
  bool timedOut = false;
  std::vector<int> failures;
  for (const net::ConnectAttempt& attempt : net::ConnectTcp(targets, bound, net::ConnectWait::UntilFirst)) {
    if (attempt.state == net::ConnectState::Accepted) return ERROR_SUCCESS;
    if (attempt.state == net::ConnectState::Unsettled) timedOut = true;
    else failures.push_back(attempt.error);
  }
  if (timedOut) return ERROR_SEM_TIMEOUT;
  for (int error : failures)
    if (error == EHOSTUNREACH || error == ENETUNREACH) return ERROR_HOST_UNREACHABLE;
  for (int error : failures)
    if (error != ECONNREFUSED) return ErrorFromErrno(error, ERROR_BAD_NETPATH);
  return ERROR_CONNECTION_REFUSED;
}

}  // namespace

HostGateOptions GateOptions(const SmbOptions& options) {
  HostGateOptions gate;
  gate.nameLookupBound = std::chrono::milliseconds(options.nameLookupTimeoutMilliseconds);
  gate.connectBound = std::chrono::milliseconds(options.connectTimeoutMilliseconds);
  return gate;
}

uint32_t HostGate::Check(const std::string& host, std::string* urlAddress) {
  const std::string key = AsciiLower(host);
  {
    std::lock_guard lock(mutex_);
    const auto found = verdicts_.find(key);
    if (found != verdicts_.end()) {
      if (found->second.expires > Clock::now()) {
        if (urlAddress) *urlAddress = found->second.urlAddress;
        return found->second.error;
      }
      verdicts_.erase(found);
    }
  }
  // Two threads may probe the same host at once; both reach the same verdict.
  Verdict verdict{};
  verdict.error = Probe(host, verdict);
  if (urlAddress) *urlAddress = verdict.urlAddress;
  const auto lifetime =
      verdict.error == ERROR_SUCCESS ? options_.reachableLifetime : options_.unreachableLifetime;
  verdict.expires = Clock::now() + lifetime;
  if (verdict.error != ERROR_BAD_NETPATH) verdict.report.clear();
  std::lock_guard lock(mutex_);
  verdicts_[key] = verdict;
  return verdict.error;
}

std::string HostGate::NotFoundReport(const std::string& host) {
  std::lock_guard lock(mutex_);
  const auto found = verdicts_.find(AsciiLower(host));
  return found == verdicts_.end() ? std::string() : found->second.report;
}

void HostGate::Learn(const std::string& name, const std::string& address) {
  std::vector<SocketAddress> parsed;
  if (!ParseLiteral(address, parsed) || parsed[0].storage.ss_family != AF_INET) return;
  const std::string key = AsciiLower(name);
  std::lock_guard lock(mutex_);
  learned_[key] = {address, Clock::now()};
  // A name that the resolve order found stays as it was found; one that it did not find, or
  // that an earlier discovery placed, is decided again with what was learned now.
  const auto found = verdicts_.find(key);
  if (found != verdicts_.end() && (found->second.error == ERROR_BAD_NETPATH || found->second.learned))
    verdicts_.erase(found);
}

void HostGate::Adopt(const std::string& host, uint32_t error, const std::string& report) {
  if (error == ERROR_SUCCESS) return;
  const std::string key = AsciiLower(host);
  std::lock_guard lock(mutex_);
  const auto found = verdicts_.find(key);
  if (found != verdicts_.end() && found->second.error == ERROR_SUCCESS &&
      found->second.expires > Clock::now())
    return;
  Verdict verdict{};
  verdict.error = error;
  verdict.expires = Clock::now() + options_.unreachableLifetime;
  if (error == ERROR_BAD_NETPATH) verdict.report = report;
  verdicts_[key] = verdict;
}

bool HostGate::ProbeLearned(const std::string& host, Verdict& verdict) {
  Learned learned;
  {
    std::lock_guard lock(mutex_);
    const auto found = learned_.find(AsciiLower(host));
    if (found == learned_.end()) return false;
    learned = found->second;
  }
  std::vector<SocketAddress> addresses;
  if (!ParseLiteral(learned.address, addresses)) return false;
  verdict.urlAddress = learned.address;
  verdict.learned = true;
  // Discovery saw it accept port 445 a moment ago.
  verdict.error = Clock::now() - learned.at < options_.reachableLifetime
                      ? ERROR_SUCCESS
                      : ConnectAny(addresses, options_.connectBound);
  return true;
}

uint32_t HostGate::Probe(const std::string& host, Verdict& verdict) {
  std::string& urlAddress = verdict.urlAddress;
  std::string& report = verdict.report;
  std::vector<SocketAddress> addresses;
  if (ParseLiteral(host, addresses)) return ConnectAny(addresses, options_.connectBound);

  // The user's own resolution comes first, whatever discovery heard: where the two disagree,
  // the name is called as the resolver resolves it.
  const Deadline deadline = Deadline::After(options_.nameLookupBound);
  bool winsMayKnow = false;
  auto tried = [&](const std::string& how) { report += (report.empty() ? "" : ", ") + how; };
  for (const std::string& method : settings_.nameResolveOrder) {
    if (method == "lmhosts") {
      tried("lmhosts (" + settings_.lmhostsFile + ")");
      std::ifstream in(settings_.lmhostsFile);
      std::ostringstream text;
      text << in.rdbuf();
      urlAddress = FindInLmhosts(text.str(), host);
      ParseLiteral(urlAddress, addresses);
    } else if (method == "host") {
      // A resolver that hangs has used up the bound; a broadcast may still find the name.
      tried(LookUp(host, deadline, addresses) == Lookup::TimedOut ? "the host's resolver (no answer in time)"
                                                                  : "the host's resolver");
    } else if (method == "bcast" && !settings_.netbiosDisabled) {
      // On the local link an answer comes within milliseconds: three rounds of the query are
      // plenty, and a stale name from the browse list then costs 0.75 s, not the whole bound.
      // The broadcast gets that long even when the resolver used up the bound.
      std::string sentOn;
      urlAddress = QueryNetbiosName(host, std::min(options_.nameLookupBound, kBroadcastBound), &sentOn);
      ParseLiteral(urlAddress, addresses);
      tried("NetBIOS broadcast on " + sentOn);
    } else if (method == "wins" && !settings_.netbiosDisabled && settings_.winsServerConfigured) {
      winsMayKnow = true;
    }
    if (!addresses.empty()) return ConnectAny(addresses, options_.connectBound);
    urlAddress.clear();
  }
  // WINS belongs to the user's resolution too: the name goes to libsmbclient as it stands.
  if (winsMayKnow) return ERROR_SUCCESS;
  if (ProbeLearned(host, verdict)) return verdict.error;
  if (settings_.netbiosDisabled) tried("no NetBIOS lookup (NetBIOS is disabled)");
  return ERROR_BAD_NETPATH;
}

}  // namespace platform::gate
