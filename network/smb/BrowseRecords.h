// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "network/smb/SmbClient.h"

// What the browse program hands back to the client that started it, on a pipe: one record per
// entry (its type, its name, its comment), then an end record with the browse's errno. The
// bytes come from another process, which may die halfway or be something else than expected, so
// every length is bounded and a reading that breaks a bound fails as a whole: the parent never
// holds more than kMaximumBrowseBytes nor takes a broken list for a short one.
namespace platform::smb {

constexpr size_t kMaximumBrowseEntries = 10'000;
// NetBIOS names have 15 bytes, and a server's comment is short; a longer field is no browse list.
constexpr size_t kMaximumBrowseField = 1024;
constexpr size_t kMaximumBrowseBytes = 1 << 20;
// Lists that one run of the browse program reads at once, each in a process of its own.
constexpr size_t kMaximumBrowseUrls = 32;

// The records of entries and of the browse's result. Entries beyond a bound are left out (a
// name that is too long, an entry past the count or the size), a comment too long is cut at a
// character boundary, so that what is written always reads back.
std::string EncodeBrowseRecords(const std::vector<DirectoryEntry>& entries, int result);

// The browse's errno with entries filled in, or EIO with entries left empty where the bytes are
// not one whole, bounded list (cut short, trailing bytes, a bound broken, an errno out of range).
int DecodeBrowseRecords(std::string_view bytes, std::vector<DirectoryEntry>& entries);

// Several lists browsed in one run of the program come back one after the other as each is
// complete, in no fixed order: each is framed with the place of its URL among those the program
// was given and the length of its records.
std::string EncodeBrowseList(uint32_t place, std::string_view records);

enum class BrowseListRead { Taken, Incomplete, Broken };
// Takes the first whole frame off the front of bytes (place and records filled in). Incomplete:
// more bytes are needed. Broken: a place that is not below `places`, or a length beyond
// kMaximumBrowseBytes; nothing can be read after it.
[[nodiscard]] BrowseListRead TakeBrowseList(std::string& bytes, size_t places, uint32_t& place,
                                            std::string& records);

}  // namespace platform::smb
