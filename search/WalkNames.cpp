// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/WalkNames.h"

#include "platform/AsciiCase.h"

namespace {

constexpr const char* kNameFragment = "QUENLIT";

// Only a to z change: every byte of a multibyte character lies above them in the code page.
std::string UpperCase(std::string text) {
  for (char& byte : text) byte = platform::AsciiUpper(byte);
  return text;
}

}  // namespace

std::string SharePath(const std::string& server, const std::string& share) {
  return server + "\\" + share;
}

bool IsUncComponent(const std::string& name) {
  return !name.empty() && name.find('\\') == std::string::npos;
}

bool NamesMoreThanAShare(const std::string& remoteName) {
  if (remoteName.compare(0, 2, "\\\\") != 0) return false;
  const size_t afterServer = remoteName.find('\\', 2);
  return afterServer != std::string::npos &&
         remoteName.find('\\', afterServer + 1) != std::string::npos;
}

std::string ProbePattern(const std::string& name, const std::string& folder) {
  const bool isUnc = name.size() >= 2 && name[0] == '\\' && name[1] == '\\';
  std::string pattern;
  pattern.reserve(name.size() + folder.size() + 5);
  if (!isUnc) pattern += "\\\\";
  pattern += name;
  pattern += '\\';
  pattern += folder;
  pattern += "\\*";
  return pattern;
}

std::optional<std::string> FallbackCandidate(std::string name) {
  std::string candidate = UpperCase(std::move(name));
  if (candidate.find(kNameFragment) == std::string::npos) return std::nullopt;
  return candidate;
}
