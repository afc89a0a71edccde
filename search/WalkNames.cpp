// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/WalkNames.h"

#include "base/AsciiCase.h"
#include "platform/Errors.h"
#include "platform/UncPath.h"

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

bool NamesMoreThanAShare(const std::string& remoteName) {
  if (!platform::IsUncPath(remoteName)) return false;
  platform::UncPath path;
  if (platform::ParseUncPath(remoteName, path) != platform::ERROR_SUCCESS) return true;
  return !path.below.empty() || (!path.share.empty() && path.endsInSeparator);
}

std::string ProbePattern(const std::string& name, const std::string& folder) {
  std::string pattern;
  pattern.reserve(name.size() + folder.size() + 5);
  if (!platform::IsUncPath(name)) pattern += "\\\\";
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
