// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "network/discovery/WsdParsers.h"

// What one WS-Discovery run has sent and what it has accepted, without sockets: a reply counts
// only when its RelatesTo names a Probe or Resolve of this run, every message is taken once from
// its sender (peers send each reply twice), and an endpoint is one device however many of its addresses
// answer. An XAddr is taken when it names the answering address (any port) or, over IPv6, a
// host name; everything else is refused and counted. Bounded: beyond the limits further
// devices are counted and dropped.
namespace platform::discovery {

struct WsdAnswer {
  std::string address;  // the datagram's source, an IP literal without a zone
  int channel = -1;     // the socket it came in on
  bool offeredXAddrs = false;
  // From an XAddr naming this answer's own address.
  std::optional<MetadataLocation> location;
  // From an XAddr naming a host by name (wsdd2 writes its host name over IPv6): the same port
  // and path on this answer's address; used only for an IPv6 answer, and only when no answer
  // of the device has a location of its own (see MetadataLocationOf).
  std::optional<MetadataLocation> namedLocation;
  std::string resolveMessageId;
  bool resolved = false;
};

struct WsdEndpoint {
  std::string endpoint;
  bool isComputer = false;
  std::vector<WsdAnswer> answers;
};

enum class DatagramOutcome { Accepted, Duplicate, Unrelated, Late, Malformed, Overflow };

struct ExchangeCounts {
  int accepted = 0;
  int duplicates = 0;
  int unrelated = 0;
  int late = 0;
  int malformed = 0;
  int overflow = 0;
  int refusedXAddrs = 0;
};

class WsdExchange {
 public:
  static constexpr size_t kMaxEndpoints = 64;
  static constexpr size_t kMaxAnswersPerEndpoint = 8;
  static constexpr size_t kMaxRememberedMessages = 4096;

  void ProbeSent(std::string messageId) { probes_.push_back(std::move(messageId)); }
  // From now on ProbeMatches are late; ResolveMatches are still taken.
  void CloseProbes() { probesOpen_ = false; }

  DatagramOutcome OnDatagram(std::string_view bytes, const std::string& from, int channel);

  // Answers without XAddrs that no Resolve was sent for: (endpoint index, answer index).
  std::vector<std::pair<size_t, size_t>> NeedingResolve() const;
  void ResolveSent(size_t endpoint, size_t answer, std::string messageId);
  // Some endpoint has no metadata location yet and a Resolve for it is unanswered.
  bool ResolvesPending() const;

  const std::vector<WsdEndpoint>& Endpoints() const { return endpoints_; }
  const ExchangeCounts& Counts() const { return counts_; }

  // The answers to ask for metadata and to try on port 445: every IPv4 one, since a machine
  // cloned from another may answer with the same endpoint identity (the merge folds a
  // multi-homed computer by its name afterwards); over IPv6 only, the first with a location.
  static std::vector<const WsdAnswer*> AnswersToQuery(const WsdEndpoint& endpoint);
  // Where to ask one of those answers for metadata, if anywhere.
  static std::optional<MetadataLocation> MetadataLocationOf(const WsdAnswer& answer);

 private:
  DatagramOutcome Count(DatagramOutcome outcome);
  enum class MatchTaken { Learned, Known, Dropped };
  MatchTaken TakeMatch(const WsdMatch& match, const std::string& from, int channel);
  void TakeXAddrs(WsdAnswer& answer, const std::vector<std::string>& xaddrs);

  std::vector<std::string> probes_;
  bool probesOpen_ = true;
  // Channel, sender and MessageID of every message taken.
  std::unordered_set<std::string> seenMessages_;
  std::vector<WsdEndpoint> endpoints_;
  ExchangeCounts counts_;
};

}  // namespace platform::discovery
