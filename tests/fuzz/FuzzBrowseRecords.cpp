// SPDX-License-Identifier: GPL-3.0-or-later
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "network/smb/BrowseRecords.h"

// The browse program's output as its parent reads it: any bytes either fail as a whole, with no
// entry left behind, or are one list that is written back byte for byte the same, every field
// within its bound. Read as the frames of lists browsed at once, every frame taken names a place
// below the bound it was read with, and is written back as it came.
using namespace platform::smb;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string stream(bytes);
  uint32_t place = 0;
  std::string records;
  for (size_t before = stream.size();
       TakeBrowseList(stream, 3, place, records) == BrowseListRead::Taken; before = stream.size()) {
    if (place >= 3 || records.size() > kMaximumBrowseBytes) __builtin_trap();
    if (EncodeBrowseList(place, records) != bytes.substr(size - before, before - stream.size()))
      __builtin_trap();
  }
  std::vector<DirectoryEntry> entries{{2, "STALE", ""}};
  const int result = DecodeBrowseRecords(bytes, entries);
  if (result < 0 || result > 4095) __builtin_trap();
  if (result == EIO && entries.empty()) return 0;
  if (entries.size() > kMaximumBrowseEntries) __builtin_trap();
  for (const DirectoryEntry& entry : entries)
    if (entry.type == 0 || entry.name.size() > kMaximumBrowseField || entry.comment.size() > kMaximumBrowseField)
      __builtin_trap();
  if (EncodeBrowseRecords(entries, result) != bytes) __builtin_trap();
  return 0;
}
