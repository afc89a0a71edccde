// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/discovery/WsdExchange.h"

#include <algorithm>

namespace platform::discovery {

DatagramOutcome WsdExchange::Count(DatagramOutcome outcome) {
  switch (outcome) {
    case DatagramOutcome::Accepted: ++counts_.accepted; break;
    case DatagramOutcome::Duplicate: ++counts_.duplicates; break;
    case DatagramOutcome::Unrelated: ++counts_.unrelated; break;
    case DatagramOutcome::Late: ++counts_.late; break;
    case DatagramOutcome::Malformed: ++counts_.malformed; break;
    case DatagramOutcome::Overflow: ++counts_.overflow; break;
  }
  return outcome;
}

DatagramOutcome WsdExchange::OnDatagram(std::string_view bytes, const std::string& from, int channel) {
  WsdReply reply;
  std::string error;
  if (!ParseDiscoveryReply(bytes, reply, error)) return Count(DatagramOutcome::Malformed);
  if (reply.kind == WsdReplyKind::ProbeMatches) {
    if (std::find(probes_.begin(), probes_.end(), reply.relatesTo) == probes_.end())
      return Count(DatagramOutcome::Unrelated);
    if (!probesOpen_) return Count(DatagramOutcome::Late);
  } else {
    bool ours = false;
    for (const WsdEndpoint& endpoint : endpoints_)
      for (const WsdAnswer& answer : endpoint.answers)
        ours = ours || (answer.resolveMessageId == reply.relatesTo && answer.address == from);
    if (!ours) return Count(DatagramOutcome::Unrelated);
  }
  // A MessageID is unique only to its sender: cloned machines started in the same second draw the
  // same ones. The channel tells apart one link-local address on two links.
  std::string seen = std::to_string(channel) + ' ' + from + ' ' + reply.messageId;
  if (seenMessages_.count(seen) != 0) return Count(DatagramOutcome::Duplicate);
  if (seenMessages_.size() >= kMaxRememberedMessages) return Count(DatagramOutcome::Overflow);
  seenMessages_.insert(std::move(seen));

  bool learned = false;
  bool overflow = false;
  for (const WsdMatch& match : reply.matches) {
    if (reply.kind == WsdReplyKind::ProbeMatches) {
      const MatchTaken taken = TakeMatch(match, from, channel);
      learned = learned || taken == MatchTaken::Learned;
      overflow = overflow || taken == MatchTaken::Dropped;
      continue;
    }
    // A ResolveMatch counts only for the endpoint that our Resolve named, from the address
    // it was sent for.
    for (WsdEndpoint& endpoint : endpoints_) {
      if (endpoint.endpoint != match.endpoint) continue;
      for (WsdAnswer& answer : endpoint.answers) {
        if (answer.resolveMessageId != reply.relatesTo || answer.address != from || answer.resolved) continue;
        answer.resolved = true;
        endpoint.isComputer = endpoint.isComputer || match.isComputer;
        TakeXAddrs(answer, match.xaddrs);
        learned = true;
      }
    }
  }
  if (learned) return Count(DatagramOutcome::Accepted);
  return Count(overflow ? DatagramOutcome::Overflow : DatagramOutcome::Duplicate);
}

WsdExchange::MatchTaken WsdExchange::TakeMatch(const WsdMatch& match, const std::string& from,
                                                int channel) {
  auto found = std::find_if(endpoints_.begin(), endpoints_.end(),
                            [&](const WsdEndpoint& endpoint) { return endpoint.endpoint == match.endpoint; });
  if (found == endpoints_.end()) {
    if (endpoints_.size() >= kMaxEndpoints) return MatchTaken::Dropped;
    endpoints_.push_back(WsdEndpoint{match.endpoint, false, {}});
    found = endpoints_.end() - 1;
  }
  WsdEndpoint& endpoint = *found;
  endpoint.isComputer = endpoint.isComputer || match.isComputer;
  for (WsdAnswer& answer : endpoint.answers) {
    if (answer.address != from) continue;
    // The same device again from the same address: new only if it now offers XAddrs.
    if (answer.offeredXAddrs || match.xaddrs.empty()) return MatchTaken::Known;
    TakeXAddrs(answer, match.xaddrs);
    return MatchTaken::Learned;
  }
  if (endpoint.answers.size() >= kMaxAnswersPerEndpoint) return MatchTaken::Dropped;
  WsdAnswer answer;
  answer.address = from;
  answer.channel = channel;
  TakeXAddrs(answer, match.xaddrs);
  endpoint.answers.push_back(std::move(answer));
  return MatchTaken::Learned;
}

void WsdExchange::TakeXAddrs(WsdAnswer& answer, const std::vector<std::string>& xaddrs) {
  if (xaddrs.empty()) return;
  answer.offeredXAddrs = true;
  const bool ipv6 = answer.address.find(':') != std::string::npos;
  for (const std::string& url : xaddrs) {
    MetadataLocation location;
    const XAddrVerdict verdict = CheckXAddr(url, answer.address, location);
    if (verdict == XAddrVerdict::Accepted) {
      if (!answer.location) answer.location = std::move(location);
    } else if (verdict == XAddrVerdict::HostName && ipv6) {
      if (!answer.namedLocation) answer.namedLocation = std::move(location);
    } else {
      ++counts_.refusedXAddrs;
    }
  }
}

std::vector<std::pair<size_t, size_t>> WsdExchange::NeedingResolve() const {
  std::vector<std::pair<size_t, size_t>> needing;
  for (size_t e = 0; e < endpoints_.size(); ++e)
    for (size_t a = 0; a < endpoints_[e].answers.size(); ++a) {
      const WsdAnswer& answer = endpoints_[e].answers[a];
      if (!answer.offeredXAddrs && answer.resolveMessageId.empty()) needing.emplace_back(e, a);
    }
  return needing;
}

void WsdExchange::ResolveSent(size_t endpoint, size_t answer, std::string messageId) {
  endpoints_.at(endpoint).answers.at(answer).resolveMessageId = std::move(messageId);
}

bool WsdExchange::ResolvesPending() const {
  for (const WsdEndpoint& endpoint : endpoints_) {
    bool located = false;
    bool waiting = false;
    for (const WsdAnswer& answer : endpoint.answers) {
      located = located || answer.location.has_value() || answer.namedLocation.has_value();
      waiting = waiting || (!answer.resolveMessageId.empty() && !answer.resolved);
    }
    if (!located && waiting) return true;
  }
  return false;
}

std::vector<const WsdAnswer*> WsdExchange::AnswersToQuery(const WsdEndpoint& endpoint) {
  std::vector<const WsdAnswer*> chosen;
  for (const WsdAnswer& answer : endpoint.answers)
    if (answer.address.find(':') == std::string::npos) chosen.push_back(&answer);
  if (!chosen.empty() || endpoint.answers.empty()) return chosen;
  // Over IPv6 only: an XAddr naming the answering address beats one naming a host.
  for (const WsdAnswer& answer : endpoint.answers)
    if (answer.location) return {&answer};
  for (const WsdAnswer& answer : endpoint.answers)
    if (answer.namedLocation) return {&answer};
  return {&endpoint.answers.front()};
}

std::optional<MetadataLocation> WsdExchange::MetadataLocationOf(const WsdAnswer& answer) {
  if (answer.location) return answer.location;
  return answer.namedLocation;
}

}  // namespace platform::discovery
