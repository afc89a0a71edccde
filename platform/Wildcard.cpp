// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Wildcard.h"

#include "base/AsciiCase.h"

namespace platform {

bool WildcardMatch(const std::string& pattern, const std::string& name) {
  // "*.*" is the platform's spelling of "every name", names without a dot included.
  if (pattern == "*.*") return true;
  // Greedy matching that returns to the last star on a mismatch: linear in the common case and
  // never worse than the product of the two lengths.
  size_t p = 0, n = 0;
  size_t starPattern = std::string::npos, starName = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starPattern = p++;
      starName = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || AsciiLower(pattern[p]) == AsciiLower(name[n]))) {
      ++p;
      ++n;
    } else if (starPattern != std::string::npos) {
      p = starPattern + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace platform
