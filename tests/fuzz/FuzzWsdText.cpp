// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "network/discovery/ServerNames.h"
#include "network/discovery/WsdParsers.h"

// pub:Computer's text and an XAddr: what is accepted must be usable and point at the answerer,
// whatever host the URL names.
using namespace platform::discovery;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  ComputerInfo info;
  if (ParseComputerText(input, info)) {
    if (!IsUsableServerName(info.name)) __builtin_trap();
    if (!info.workgroup.empty() && !IsUsableWorkgroup(info.workgroup)) __builtin_trap();
  }
  for (const char* from : {"10.79.0.2", "fe80::c8d1:9aff:fede:f47a"}) {
    MetadataLocation location;
    const XAddrVerdict verdict = CheckXAddr(input, from, location);
    if (verdict == XAddrVerdict::Accepted || verdict == XAddrVerdict::HostName) {
      // Whatever the URL says, the request may only go to the address that answered.
      if (location.address != from || location.port < 1 || location.port > 65535) __builtin_trap();
      if (location.path.empty() || location.path.front() != '/') __builtin_trap();
      for (const char c : location.path)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) __builtin_trap();
    }
  }
  return 0;
}
