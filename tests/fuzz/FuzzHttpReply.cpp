// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "network/discovery/HttpReply.h"

// An HTTP reply read whole and in two pieces, as it may arrive: a body once complete must stay
// the same when more bytes follow, and never exceed the cap.
using namespace platform::discovery;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string whole;
  std::string error;
  const HttpProgress closed = ParseHttpReply(input, true, whole, error);
  if (closed == HttpProgress::NeedMore) __builtin_trap();
  if (closed == HttpProgress::Complete && whole.size() > kMaxHttpReplyBytes) __builtin_trap();
  std::string early;
  const HttpProgress open = ParseHttpReply(input.substr(0, size / 2), false, early, error);
  if (open == HttpProgress::Complete) {
    std::string later;
    if (ParseHttpReply(input, false, later, error) != HttpProgress::Complete || later != early) __builtin_trap();
  }
  return 0;
}
