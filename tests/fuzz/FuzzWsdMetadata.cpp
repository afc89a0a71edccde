// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "network/discovery/ServerNames.h"
#include "network/discovery/WsdParsers.h"

// The body of a GetResponse. Whatever the bytes, a computer that comes out must be usable.
using namespace platform::discovery;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (const char* id : {"urn:uuid:36b1eb9b-76ea-4273-b9bc-ba89c6aec5eb", "urn:uuid:ed5c5a17-686b-46ce-ba19-5edf93f76abc"}) {
    WsdMetadata metadata;
    std::string error;
    if (ParseMetadataReply(input, id, metadata, error) && metadata.hasComputer) {
      if (!IsUsableServerName(metadata.computer.name)) __builtin_trap();
      if (!metadata.computer.workgroup.empty() && !IsUsableWorkgroup(metadata.computer.workgroup)) __builtin_trap();
    }
  }
  return 0;
}
