// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "network/discovery/WsdExchange.h"

// A ProbeMatches or ResolveMatches datagram, then (after a NUL) a second one, through the
// parser and the exchange: the second may answer a Resolve that the first made necessary.
using namespace platform::discovery;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  const std::string_view first = input.substr(0, split);
  const std::string_view second = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

  WsdReply reply;
  std::string error;
  ParseDiscoveryReply(first, reply, error);

  WsdExchange exchange;
  exchange.ProbeSent("urn:uuid:1eedf300-0d71-4960-9679-80be80a8bca2");
  exchange.OnDatagram(first, "10.79.0.2", 0);
  for (const auto& [endpoint, answer] : exchange.NeedingResolve())
    exchange.ResolveSent(endpoint, answer, "urn:uuid:1f5291d1-7676-4feb-a8f0-f3d44e80bd88");
  exchange.OnDatagram(second, "10.79.0.2", 0);
  exchange.CloseProbes();
  exchange.OnDatagram(first, "fe80::c8d1:9aff:fede:f47a", 1);
  exchange.ResolvesPending();
  for (const WsdEndpoint& endpoint : exchange.Endpoints())
    for (const WsdAnswer* answer : WsdExchange::AnswersToQuery(endpoint))
      if (answer->location && answer->location->path.empty()) __builtin_trap();
  return 0;
}
