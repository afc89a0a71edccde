// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/discovery/ServerNames.h"

#include <arpa/inet.h>

#include "base/TextConversion.h"

namespace platform::discovery {
namespace {

bool IsValidUtf8(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    char32_t c = 0;
    if (!NextCodePoint(text, at, c)) return false;
    // C1 controls are as unprintable as C0 ones.
    if (c >= 0x80 && c <= 0x9F) return false;
  }
  return true;
}

bool IsUsableName(std::string_view name, size_t maxBytes) {
  if (name.empty() || name.size() > maxBytes || !IsValidUtf8(name)) return false;
  bool onlyDotsOrBlanks = true;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
    switch (c) {
      case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
        return false;
      default:
        break;
    }
    if (c != '.' && c != ' ') onlyDotsOrBlanks = false;
  }
  return !onlyDotsOrBlanks;
}

}  // namespace

bool IsUsableServerName(std::string_view name) { return IsUsableName(name, 63); }

bool IsUsableWorkgroup(std::string_view name) { return IsUsableName(name, 253); }

std::string TrimBlanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// Anything else, in a URL's host or a directory's answer, is not a name we would send anywhere.
bool IsDnsHostName(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  size_t labelStart = 0;
  for (size_t i = 0; i <= host.size(); ++i) {
    if (i < host.size() && host[i] != '.') {
      const char c = host[i];
      const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      if (!letterOrDigit && c != '-') return false;
      continue;
    }
    const size_t length = i - labelStart;
    // A trailing dot (an absolute name) leaves an empty last label, which is fine.
    if (length == 0 && !(i == host.size() && i > 0)) return false;
    if (length > 63) return false;
    if (length > 0 && (host[labelStart] == '-' || host[i - 1] == '-')) return false;
    labelStart = i + 1;
  }
  // Some software reads 10.1 or 0x0a000005 as an address: such a text is no name.
  in_addr ignored{};
  return inet_aton(std::string(host).c_str(), &ignored) == 0;
}

}  // namespace platform::discovery
