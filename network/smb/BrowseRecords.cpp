// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/smb/BrowseRecords.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace platform::smb {
namespace {

// No entry type is 0: it ends the list.
constexpr uint32_t kEndRecord = 0;
// errno values are small; anything else is not a result the child could have had.
constexpr uint32_t kLargestErrno = 4095;
constexpr size_t kNumberBytes = sizeof(uint32_t);
constexpr size_t kEndBytes = 2 * kNumberBytes;

void AppendNumber(std::string& out, uint32_t value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void AppendText(std::string& out, std::string_view text) {
  AppendNumber(out, static_cast<uint32_t>(text.size()));
  out += text;
}

// The comment as far as it fits, not ending inside a UTF-8 sequence.
std::string_view CutComment(std::string_view comment) {
  if (comment.size() <= kMaximumBrowseField) return comment;
  size_t end = kMaximumBrowseField;
  while (end > 0 && (static_cast<unsigned char>(comment[end]) & 0xC0) == 0x80) --end;
  return comment.substr(0, end);
}

class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool Number(uint32_t& value) {
    if (bytes_.size() < sizeof value) return false;
    std::memcpy(&value, bytes_.data(), sizeof value);
    bytes_.remove_prefix(sizeof value);
    return true;
  }
  bool Text(std::string& text) {
    uint32_t length = 0;
    if (!Number(length) || length > kMaximumBrowseField || bytes_.size() < length) return false;
    text.assign(bytes_.substr(0, length));
    bytes_.remove_prefix(length);
    return true;
  }
  bool AtEnd() const { return bytes_.empty(); }

 private:
  std::string_view bytes_;
};

}  // namespace

std::string EncodeBrowseRecords(const std::vector<DirectoryEntry>& entries, int result) {
  std::string records;
  size_t count = 0;
  for (const DirectoryEntry& entry : entries) {
    if (count == kMaximumBrowseEntries) break;
    if (entry.type == kEndRecord || entry.name.size() > kMaximumBrowseField) continue;
    const std::string_view comment = CutComment(entry.comment);
    const size_t size = 3 * kNumberBytes + entry.name.size() + comment.size();
    if (records.size() + size + kEndBytes > kMaximumBrowseBytes) break;
    AppendNumber(records, entry.type);
    AppendText(records, entry.name);
    AppendText(records, comment);
    ++count;
  }
  AppendNumber(records, kEndRecord);
  const bool known = result >= 0 && static_cast<uint32_t>(result) <= kLargestErrno;
  AppendNumber(records, known ? static_cast<uint32_t>(result) : static_cast<uint32_t>(EIO));
  return records;
}

int DecodeBrowseRecords(std::string_view bytes, std::vector<DirectoryEntry>& entries) {
  entries.clear();
  if (bytes.size() > kMaximumBrowseBytes) return EIO;
  Reader reader(bytes);
  std::vector<DirectoryEntry> read;
  while (true) {
    uint32_t type = 0;
    if (!reader.Number(type)) return EIO;
    if (type == kEndRecord) break;
    if (read.size() == kMaximumBrowseEntries) return EIO;
    DirectoryEntry entry;
    entry.type = type;
    if (!reader.Text(entry.name) || !reader.Text(entry.comment)) return EIO;
    read.push_back(std::move(entry));
  }
  uint32_t result = 0;
  if (!reader.Number(result) || !reader.AtEnd() || result > kLargestErrno) return EIO;
  entries = std::move(read);
  return static_cast<int>(result);
}

std::string EncodeBrowseList(uint32_t place, std::string_view records) {
  std::string frame;
  AppendNumber(frame, place);
  AppendText(frame, records);
  return frame;
}

BrowseListRead TakeBrowseList(std::string& bytes, size_t places, uint32_t& place,
                              std::string& records) {
  constexpr size_t kHeaderBytes = 2 * kNumberBytes;
  if (bytes.size() < kNumberBytes) return BrowseListRead::Incomplete;
  std::memcpy(&place, bytes.data(), kNumberBytes);
  if (place >= places) return BrowseListRead::Broken;
  if (bytes.size() < kHeaderBytes) return BrowseListRead::Incomplete;
  uint32_t length = 0;
  std::memcpy(&length, bytes.data() + kNumberBytes, kNumberBytes);
  if (length > kMaximumBrowseBytes) return BrowseListRead::Broken;
  if (bytes.size() - kHeaderBytes < length) return BrowseListRead::Incomplete;
  records.assign(bytes, kHeaderBytes, length);
  bytes.erase(0, kHeaderBytes + length);
  return BrowseListRead::Taken;
}

}  // namespace platform::smb
