// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "network/gate/HostReachability.h"
#include "network/gate/SambaConfiguration.h"
#include "network/gate/NetworkOptions.h"

// Decides, within fixed bounds, whether a host is worth handing to libsmbclient: its name is
// looked up first (an address literal at once, else the host's resolver under a deadline), then
// a TCP connection to port 445 or 139 must be accepted within the connect bound. libsmbclient's
// own time-out covers neither step, and a host that drops packets would cost it five seconds
// per call. Verdicts are kept for a short while, so that one silent host costs the bound once
// per search rather than once per probe.
//
// Names are looked up in the name resolve order of the Samba client configuration: lmhosts, the
// host's resolver ("host"), a NetBIOS broadcast ("bcast", unless NetBIOS is disabled). WINS is
// left to libsmbclient: where a WINS server is configured, a name that nothing else found passes
// unchecked.
namespace platform::gate {

struct HostGateOptions {
  std::chrono::milliseconds nameLookupBound{1500};
  std::chrono::milliseconds connectBound{1500};
  std::chrono::milliseconds unreachableLifetime{30000};
  std::chrono::milliseconds reachableLifetime{10000};
};

// The bounds that the backend's options give the gate; its verdicts' lifetimes are the gate's own.
HostGateOptions GateOptions(const SmbOptions& options);

class HostGate : public HostReachability {
 public:
  HostGate(HostGateOptions options, SambaClientSettings settings)
      : options_(options), settings_(std::move(settings)) {}

  // 0 when the host may be asked, else the cause (ERROR_SEM_TIMEOUT, ERROR_CONNECTION_REFUSED,
  // ERROR_HOST_UNREACHABLE, ERROR_BAD_NETPATH). urlAddress receives the address to ask instead
  // of the name when the name was found through lmhosts, a NetBIOS broadcast or discovery, which
  // libsmbclient would have to look up again; it stays empty for DNS names (Kerberos needs
  // them) and for address literals.
  uint32_t Check(const std::string& host, std::string* urlAddress = nullptr) override;

  // A server that discovery found at an IPv4 address. The address is a hint, never an answer
  // that outranks the user's own: the name is looked up in the name resolve order first, and
  // only a name that no method knows is sent to the learned address (a host that announces
  // another server's name must not receive what is meant for that server). Since discovery
  // offers only hosts that accepted port 445 within its bound, such a name passes without a
  // second connect for as long as a reachable verdict lasts.
  void Learn(const std::string& name, const std::string& address) override;

  // For a host whose last verdict was ERROR_BAD_NETPATH: how its name was looked for, as the
  // logs tell the user ("lmhosts (/etc/samba/lmhosts), the host's resolver, NetBIOS broadcast
  // on eth0 (10.1.2.255)"); empty for any other verdict.
  std::string NotFoundReport(const std::string& host) override;

 private:
  struct Verdict {
    uint32_t error;
    std::string urlAddress;
    std::chrono::steady_clock::time_point expires;
    std::string report;
    // Reached through what discovery learned, not through the name resolve order.
    bool learned = false;
  };
  struct Learned {
    std::string address;
    std::chrono::steady_clock::time_point at;
  };

  uint32_t Probe(const std::string& host, Verdict& verdict);
  // After the name resolve order found nothing: the address that discovery learned, if any.
  bool ProbeLearned(const std::string& host, Verdict& verdict);

  HostGateOptions options_;
  SambaClientSettings settings_;
  std::mutex mutex_;
  std::map<std::string, Verdict> verdicts_;
  std::map<std::string, Learned> learned_;
};

}  // namespace platform::gate
