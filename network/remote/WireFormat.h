// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/SecretText.h"

// The field encodings of the helper protocol: little-endian integers and length-prefixed byte
// strings. The reader fails once and for good: after the first short field or broken bound every
// later read gives zero values, and the caller checks Ok() at the end. Neither knows messages.
namespace platform::remote {

class WireWriter {
 public:
  void Byte(uint8_t value) { bytes_.push_back(static_cast<char>(value)); }
  void Word16(uint16_t value) {
    Byte(static_cast<uint8_t>(value));
    Byte(static_cast<uint8_t>(value >> 8));
  }
  void Word32(uint32_t value) {
    Word16(static_cast<uint16_t>(value));
    Word16(static_cast<uint16_t>(value >> 16));
  }
  void Text(std::string_view text) {
    Word32(static_cast<uint32_t>(text.size()));
    bytes_ += text;
  }
  // Room for the whole message before a password goes in: a buffer that grows leaves a copy of
  // it behind in the memory it gave up.
  void Reserve(size_t size) { bytes_.reserve(size); }
  void WideText(const std::u16string& text) {
    Word32(static_cast<uint32_t>(text.size()));
    for (char16_t unit : text) Word16(static_cast<uint16_t>(unit));
  }
  const std::string& Bytes() const { return bytes_; }
  std::string Take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

class WireReader {
 public:
  explicit WireReader(const std::string& bytes) : bytes_(bytes) {}

  uint8_t Byte() {
    if (!Have(1)) return 0;
    return static_cast<uint8_t>(bytes_[at_++]);
  }
  uint16_t Word16() {
    const uint16_t low = Byte();
    return static_cast<uint16_t>(low | (Byte() << 8));
  }
  uint32_t Word32() {
    const uint32_t low = Word16();
    return low | (static_cast<uint32_t>(Word16()) << 16);
  }
  // A count that must not pass `bound`; over it, the reader fails.
  uint32_t Count(size_t bound) {
    const uint32_t count = Word32();
    if (count > bound) failed_ = true;
    return failed_ ? 0 : count;
  }
  std::string Text(size_t bound) {
    const uint32_t length = Count(bound);
    if (!Have(length)) return {};
    std::string text = bytes_.substr(at_, length);
    at_ += length;
    return text;
  }
  // Straight into memory of its own, with no copy on the way.
  SecretText Secret(size_t bound) {
    const uint32_t length = Count(bound);
    if (!Have(length)) return {};
    SecretText text(std::string_view(bytes_).substr(at_, length));
    at_ += length;
    return text;
  }
  std::u16string WideText(size_t bound) {
    const uint32_t length = Count(bound);
    if (!Have(size_t{length} * 2)) return {};
    std::u16string text;
    text.reserve(length);
    for (uint32_t index = 0; index < length; ++index) text.push_back(static_cast<char16_t>(Word16()));
    return text;
  }
  // Marks a field that broke a rule of its message.
  void Fail() { failed_ = true; }
  bool Ok() const { return !failed_; }
  bool AtEnd() const { return at_ == bytes_.size(); }

 private:
  bool Have(size_t count) {
    if (failed_ || bytes_.size() - at_ < count) failed_ = true;
    return !failed_;
  }

  const std::string& bytes_;
  size_t at_ = 0;
  bool failed_ = false;
};

}  // namespace platform::remote
