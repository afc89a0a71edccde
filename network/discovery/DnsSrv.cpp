// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/discovery/DnsSrv.h"

#include <arpa/nameser.h>
#include <netdb.h>
#include <netinet/in.h>
#include <resolv.h>

#include <algorithm>
#include <cstring>

#include "network/discovery/ServerNames.h"

namespace platform::discovery {

std::vector<SrvTarget> ParseSrvAnswer(const unsigned char* message, size_t length) {
  std::vector<SrvTarget> targets;
  ns_msg parsed;
  if (length > NS_MAXMSG || ns_initparse(message, static_cast<int>(length), &parsed) != 0) return targets;
  const int count = ns_msg_count(parsed, ns_s_an);
  for (int index = 0; index < count && targets.size() < kMaximumSrvTargets; ++index) {
    ns_rr record;
    if (ns_parserr(&parsed, ns_s_an, index, &record) != 0) break;
    if (ns_rr_type(record) != ns_t_srv || ns_rr_class(record) != ns_c_in || ns_rr_rdlen(record) < 7) continue;
    const unsigned char* data = ns_rr_rdata(record);
    char host[NS_MAXDNAME];
    // The target may be compressed against any earlier part of the message, never past its end.
    const int used = dn_expand(ns_msg_base(parsed), ns_msg_end(parsed), data + 6, host, sizeof host);
    if (used < 0 || 6 + used > ns_rr_rdlen(record)) continue;
    std::string name(host);
    if (!name.empty() && name.back() == '.') name.pop_back();
    if (name.empty() || !IsDnsHostName(name)) continue;  // "." says there is no such service
    SrvTarget target;
    target.host = std::move(name);
    target.priority = static_cast<uint16_t>(ns_get16(data));
    target.weight = static_cast<uint16_t>(ns_get16(data + 2));
    target.port = static_cast<uint16_t>(ns_get16(data + 4));
    if (target.port == 0) continue;
    targets.push_back(std::move(target));
  }
  std::stable_sort(targets.begin(), targets.end(), [](const SrvTarget& a, const SrvTarget& b) {
    return a.priority != b.priority ? a.priority < b.priority : a.weight > b.weight;
  });
  return targets;
}

std::vector<SrvTarget> LookUpSrv(const std::string& name, std::chrono::milliseconds bound,
                                 std::string& problem) {
  struct __res_state state;
  std::memset(&state, 0, sizeof state);
  if (res_ninit(&state) != 0) {
    problem = "the resolver could not be set up";
    return {};
  }
  // The resolver counts in whole seconds, per server and try.
  state.retrans = static_cast<int>(std::max<long long>(1, bound.count() / 1000));
  state.retry = 1;
  unsigned char answer[NS_MAXMSG];
  const int length = res_nquery(&state, name.c_str(), ns_c_in, ns_t_srv, answer, sizeof answer);
  const int error = state.res_h_errno;
  res_nclose(&state);
  if (length < 0) {
    problem = error == HOST_NOT_FOUND ? "no such name"
              : error == NO_DATA      ? "no SRV record"
              : error == TRY_AGAIN    ? "no DNS server answered"
                                      : "the DNS query failed";
    return {};
  }
  std::vector<SrvTarget> targets = ParseSrvAnswer(answer, static_cast<size_t>(length));
  if (targets.empty()) problem = "no usable SRV record";
  return targets;
}

}  // namespace platform::discovery
