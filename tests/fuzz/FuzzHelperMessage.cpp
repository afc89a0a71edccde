// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstddef>
#include <cstdint>
#include <string>

#include "network/remote/Protocol.h"

// A frame's payload from a network helper (or from the program, as a helper reads it): what
// decodes must encode again within the bounds, and encoding that again must give the same bytes.
using namespace platform::remote;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string payload(reinterpret_cast<const char*>(data), size);
  const std::optional<Message> message = DecodeMessage(payload);
  if (!message) return 0;
  const std::string encoded = EncodeMessage(*message);
  if (encoded.empty()) __builtin_trap();
  const std::optional<Message> again = DecodeMessage(encoded);
  if (!again || EncodeMessage(*again) != encoded) __builtin_trap();
  return 0;
}
