// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/TextConversion.h"

#include <cstdint>

namespace platform {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

struct LeadByte {
  size_t length = 0;  // 0: not a valid first byte
  unsigned char secondLow = 0x80;
  unsigned char secondHigh = 0xBF;
  uint32_t bits = 0;
};

// The bounds of the second byte exclude overlong forms and values above U+10FFFF, and unless
// surrogates are accepted, the range after 0xED where they are encoded; so a sequence that
// passes these checks always decodes to a code point the policy allows.
LeadByte Classify(unsigned char byte, Surrogates surrogates) {
  if (byte >= 0xC2 && byte <= 0xDF) return {2, 0x80, 0xBF, byte & 0x1Fu};
  if (byte == 0xE0) return {3, 0xA0, 0xBF, byte & 0x0Fu};
  if (byte == 0xED && surrogates == Surrogates::Reject) return {3, 0x80, 0x9F, byte & 0x0Fu};
  if (byte >= 0xE1 && byte <= 0xEF) return {3, 0x80, 0xBF, byte & 0x0Fu};
  if (byte == 0xF0) return {4, 0x90, 0xBF, byte & 0x07u};
  if (byte >= 0xF1 && byte <= 0xF3) return {4, 0x80, 0xBF, byte & 0x07u};
  if (byte == 0xF4) return {4, 0x80, 0x8F, byte & 0x07u};
  return {};
}

struct Decoded {
  bool valid = false;
  size_t length = 1;  // when not valid: the ill-formed part, which is never empty
  char32_t codePoint = 0;
};

Decoded Decode(std::string_view text, size_t at, Surrogates surrogates) {
  const auto first = static_cast<unsigned char>(text[at]);
  if (first < 0x80) return {true, 1, first};
  const LeadByte lead = Classify(first, surrogates);
  if (lead.length == 0) return {};
  char32_t codePoint = lead.bits;
  size_t taken = 1;
  while (taken < lead.length && at + taken < text.size()) {
    const auto next = static_cast<unsigned char>(text[at + taken]);
    const unsigned char low = taken == 1 ? lead.secondLow : 0x80;
    const unsigned char high = taken == 1 ? lead.secondHigh : 0xBF;
    if (next < low || next > high) break;
    codePoint = (codePoint << 6) | (next & 0x3Fu);
    ++taken;
  }
  return {taken == lead.length, taken, codePoint};
}

}  // namespace

bool NextCodePoint(std::string_view text, size_t& at, char32_t& codePoint, Surrogates surrogates) {
  if (at >= text.size()) return false;
  const Decoded decoded = Decode(text, at, surrogates);
  if (!decoded.valid) return false;
  at += decoded.length;
  codePoint = decoded.codePoint;
  return true;
}

void AppendUtf8(std::string& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, char32_t codePoint) {
  if (codePoint < 0x10000) {
    out += static_cast<char16_t>(codePoint);
    return;
  }
  codePoint -= 0x10000;
  out += static_cast<char16_t>(0xD800 + (codePoint >> 10));
  out += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
}

std::u16string WideFromNarrow(std::string_view narrow, Surrogates surrogates) {
  std::u16string wide;
  wide.reserve(narrow.size());
  size_t index = 0;
  while (index < narrow.size()) {
    const Decoded decoded = Decode(narrow, index, surrogates);
    // An ill-formed part is consumed whole; the byte that ended it starts afresh.
    if (decoded.valid) {
      AppendUtf16(wide, decoded.codePoint);
    } else {
      wide += kReplacement;
    }
    index += decoded.length;
  }
  return wide;
}

std::string NarrowFromWide(const std::u16string& wide) {
  std::string narrow;
  narrow.reserve(wide.size());
  for (size_t index = 0; index < wide.size(); ++index) {
    const char16_t unit = wide[index];
    if (IsHighSurrogate(unit) && index + 1 < wide.size() && IsLowSurrogate(wide[index + 1])) {
      const char32_t codePoint =
          0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (wide[index + 1] - 0xDC00u);
      AppendUtf8(narrow, codePoint);
      ++index;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      narrow += '?';
    } else {
      AppendUtf8(narrow, unit);
    }
  }
  return narrow;
}

}  // namespace platform
