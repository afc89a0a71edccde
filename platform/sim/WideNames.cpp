// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/WideNames.h"

#include "platform/AsciiCase.h"

namespace platform::sim {

std::string FoldAsciiCase(std::string_view text) {
  return AsciiLower(text);
}

std::u16string FoldAsciiCase(std::u16string_view text) {
  std::u16string folded(text);
  for (char16_t& unit : folded) {
    if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit - u'A' + u'a');
  }
  return folded;
}

}  // namespace platform::sim
