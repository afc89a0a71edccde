// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <string_view>

// ASCII case folding, the one rule by which server, workgroup and host names are compared: names
// on the network compare without regard to ASCII case, and bytes outside ASCII compare as they
// are (no locale takes part). Not for paths below a share, whose rules are the server's.
namespace platform {

inline char AsciiLower(char character) {
  return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a') : character;
}

inline char AsciiUpper(char character) {
  return character >= 'a' && character <= 'z' ? static_cast<char>(character - 'a' + 'A') : character;
}

inline std::string AsciiLower(std::string_view text) {
  std::string folded(text);
  for (char& character : folded) character = AsciiLower(character);
  return folded;
}

// The same rule for UTF-16 names, as the wide entry points take them: only ASCII letters fold.
inline std::u16string AsciiLower(std::u16string_view text) {
  std::u16string folded(text);
  for (char16_t& unit : folded)
    if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit - u'A' + u'a');
  return folded;
}

inline bool EqualIgnoringAsciiCase(std::string_view first, std::string_view second) {
  if (first.size() != second.size()) return false;
  for (size_t index = 0; index < first.size(); ++index)
    if (AsciiLower(first[index]) != AsciiLower(second[index])) return false;
  return true;
}

}  // namespace platform
