#include "platform/TextConversion.h"

#include <cstdint>

namespace platform {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

struct LeadByte {
  int length = 0;  // 0: not a valid first byte
  unsigned char secondLow = 0x80;
  unsigned char secondHigh = 0xBF;
  uint32_t bits = 0;
};

// The bounds of the second byte exclude overlong forms, surrogates and values above U+10FFFF,
// so a sequence that passes these checks always decodes to a scalar value.
LeadByte Classify(unsigned char byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return {2, 0x80, 0xBF, byte & 0x1Fu};
  if (byte == 0xE0) return {3, 0xA0, 0xBF, byte & 0x0Fu};
  if (byte == 0xED) return {3, 0x80, 0x9F, byte & 0x0Fu};
  if (byte >= 0xE1 && byte <= 0xEF) return {3, 0x80, 0xBF, byte & 0x0Fu};
  if (byte == 0xF0) return {4, 0x90, 0xBF, byte & 0x07u};
  if (byte >= 0xF1 && byte <= 0xF3) return {4, 0x80, 0xBF, byte & 0x07u};
  if (byte == 0xF4) return {4, 0x80, 0x8F, byte & 0x07u};
  return {};
}

void AppendCodePoint(std::u16string& out, uint32_t codePoint) {
  if (codePoint < 0x10000) {
    out += static_cast<char16_t>(codePoint);
    return;
  }
  codePoint -= 0x10000;
  out += static_cast<char16_t>(0xD800 + (codePoint >> 10));
  out += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
}

void AppendUtf8(std::string& out, uint32_t codePoint) {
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

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::u16string WideFromNarrow(const std::string& narrow) {
  std::u16string wide;
  wide.reserve(narrow.size());
  const size_t size = narrow.size();
  size_t index = 0;
  while (index < size) {
    const auto first = static_cast<unsigned char>(narrow[index]);
    if (first < 0x80) {
      wide += static_cast<char16_t>(first);
      ++index;
      continue;
    }
    const LeadByte lead = Classify(first);
    if (lead.length == 0) {
      wide += kReplacement;
      ++index;
      continue;
    }
    uint32_t codePoint = lead.bits;
    int taken = 1;
    while (taken < lead.length && index + static_cast<size_t>(taken) < size) {
      const auto next = static_cast<unsigned char>(narrow[index + static_cast<size_t>(taken)]);
      const unsigned char low = taken == 1 ? lead.secondLow : 0x80;
      const unsigned char high = taken == 1 ? lead.secondHigh : 0xBF;
      if (next < low || next > high) break;
      codePoint = (codePoint << 6) | (next & 0x3Fu);
      ++taken;
    }
    if (taken < lead.length) {
      wide += kReplacement;  // the valid prefix is consumed, the offending byte starts afresh
    } else {
      AppendCodePoint(wide, codePoint);
    }
    index += static_cast<size_t>(taken);
  }
  return wide;
}

std::string NarrowFromWide(const std::u16string& wide) {
  std::string narrow;
  narrow.reserve(wide.size());
  for (size_t index = 0; index < wide.size(); ++index) {
    const char16_t unit = wide[index];
    if (IsHighSurrogate(unit) && index + 1 < wide.size() && IsLowSurrogate(wide[index + 1])) {
      const uint32_t codePoint =
          0x10000 + ((static_cast<uint32_t>(unit) - 0xD800) << 10) + (wide[index + 1] - 0xDC00u);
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
