#include "platform/sim/WideNames.h"

#include <cstdint>

namespace platform::sim {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

struct LeadByte {
  int length = 0;  // 0: not a valid first byte
  unsigned char secondLow = 0x80;
  unsigned char secondHigh = 0xBF;
  uint32_t bits = 0;
};

// The bounds of the second byte exclude overlong forms and values above U+10FFFF. Unlike strict
// UTF-8, 0xED admits the whole continuation range: that is where encoded surrogates live.
LeadByte Classify(unsigned char byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return {2, 0x80, 0xBF, byte & 0x1Fu};
  if (byte == 0xE0) return {3, 0xA0, 0xBF, byte & 0x0Fu};
  if (byte >= 0xE1 && byte <= 0xEF) return {3, 0x80, 0xBF, byte & 0x0Fu};
  if (byte == 0xF0) return {4, 0x90, 0xBF, byte & 0x07u};
  if (byte >= 0xF1 && byte <= 0xF3) return {4, 0x80, 0xBF, byte & 0x07u};
  if (byte == 0xF4) return {4, 0x80, 0x8F, byte & 0x07u};
  return {};
}

void AppendUtf16(std::u16string& out, uint32_t codePoint) {
  if (codePoint < 0x10000) {
    out += static_cast<char16_t>(codePoint);
    return;
  }
  codePoint -= 0x10000;
  out += static_cast<char16_t>(0xD800 + (codePoint >> 10));
  out += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
}

}  // namespace

std::u16string WidenKeepingSurrogates(std::string_view narrow) {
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
    size_t taken = 1;
    while (taken < static_cast<size_t>(lead.length) && index + taken < size) {
      const auto next = static_cast<unsigned char>(narrow[index + taken]);
      const unsigned char low = taken == 1 ? lead.secondLow : 0x80;
      const unsigned char high = taken == 1 ? lead.secondHigh : 0xBF;
      if (next < low || next > high) break;
      codePoint = (codePoint << 6) | (next & 0x3Fu);
      ++taken;
    }
    if (taken < static_cast<size_t>(lead.length)) {
      wide += kReplacement;
    } else {
      AppendUtf16(wide, codePoint);
    }
    index += taken;
  }
  return wide;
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

std::string FoldAsciiCase(std::string_view text) {
  std::string folded(text);
  for (char& byte : folded) {
    if (byte >= 'A' && byte <= 'Z') byte = static_cast<char>(byte - 'A' + 'a');
  }
  return folded;
}

std::u16string FoldAsciiCase(std::u16string_view text) {
  std::u16string folded(text);
  for (char16_t& unit : folded) {
    if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit - u'A' + u'a');
  }
  return folded;
}

}  // namespace platform::sim
