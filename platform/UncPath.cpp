// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/UncPath.h"

#include <utility>

#include "base/AsciiCase.h"
#include "platform/Errors.h"

namespace platform {
namespace {

// Both separate components in the lookups that the program was written for.
constexpr std::string_view kSeparators = "\\/";

bool IsSeparator(char character) { return kSeparators.find(character) != std::string_view::npos; }

// The text up to the next separator; text keeps what follows that separator. Returns whether a
// separator ended the piece.
bool TakeComponent(std::string_view& text, std::string_view& component) {
  const size_t end = text.find_first_of(kSeparators);
  component = text.substr(0, end);
  if (end == std::string_view::npos) {
    text = {};
    return false;
  }
  text.remove_prefix(end + 1);
  return true;
}

uint32_t Parse(std::string_view text, UncPath& path) {
  if (!IsUncPath(text)) return ERROR_BAD_NETPATH;
  // Names reach the network as C strings: a NUL would end one early and name another entry.
  if (text.find('\0') != std::string_view::npos) return ERROR_INVALID_NAME;
  text.remove_prefix(2);
  path.endsInSeparator = !text.empty() && IsSeparator(text.back());
  std::string_view component;
  const bool separated = TakeComponent(text, component);
  if (component.empty()) return ERROR_BAD_NETPATH;
  path.server = component;
  if (!separated || text.empty()) return ERROR_SUCCESS;
  TakeComponent(text, component);
  // Between server and share nothing collapses: \\SERVER\\SHARE names the share "".
  if (component.empty()) return ERROR_BAD_NET_NAME;
  path.share = component;
  // The platform resolves "." and ".." on the client before any server is asked, and never
  // above \\SERVER\SHARE: ".." at the share stays there.
  while (!text.empty()) {
    TakeComponent(text, component);
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      if (!path.below.empty()) path.below.pop_back();
      continue;
    }
    path.below.emplace_back(component);
  }
  return ERROR_SUCCESS;
}

int HexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  const char lower = AsciiLower(digit);
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

// One piece of an smb:// address with its escapes decoded; false for a broken escape or a piece
// that cannot stand as one UNC component (a decoded separator would split it, a NUL end it).
bool DecodeComponent(std::string_view piece, std::string& name) {
  name.clear();
  for (size_t index = 0; index < piece.size(); ++index) {
    if (piece[index] != '%') {
      name += piece[index];
      continue;
    }
    if (index + 2 >= piece.size()) return false;
    const int high = HexValue(piece[index + 1]);
    const int low = HexValue(piece[index + 2]);
    if (high < 0 || low < 0) return false;
    name += static_cast<char>(high * 16 + low);
    index += 2;
  }
  return IsUncComponent(name);
}

// The authority's host: the user (and a password or domain with it) before the last '@' is
// dropped; a port may only be the SMB port.
bool ReadHost(std::string_view authority, std::string& host) {
  const size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  // A bracketed IPv6 literal has no UNC spelling that the backends read.
  if (!authority.empty() && authority.front() == '[') return false;
  const size_t colon = authority.find(':');
  if (colon != std::string_view::npos) {
    const std::string_view port = authority.substr(colon + 1);
    unsigned long value = 0;
    for (const char digit : port) {
      if (digit < '0' || digit > '9') return false;
      value = value * 10 + static_cast<unsigned long>(digit - '0');
      if (value > 65535) return false;
    }
    if (!port.empty() && value != 445) return false;
    authority = authority.substr(0, colon);
  }
  return DecodeComponent(authority, host);
}

AddressReading ReadSmbAddress(std::string_view rest, std::string& unc) {
  // A query or a fragment would be options for one client library, not part of a UNC path.
  if (rest.find_first_of("?#") != std::string_view::npos) return AddressReading::Refused;
  const size_t slash = rest.find('/');
  std::string host;
  if (!ReadHost(rest.substr(0, slash), host)) return AddressReading::Refused;
  std::string path = "\\\\" + host;
  std::string_view below = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  while (!below.empty() && below.back() == '/') below.remove_suffix(1);
  std::string name;
  while (!below.empty()) {
    // Only '/' separates here: a backslash inside a piece is part of a name, which it cannot be.
    const size_t end = below.find('/');
    const std::string_view piece = below.substr(0, end);
    below = end == std::string_view::npos ? std::string_view() : below.substr(end + 1);
    // An empty piece (two slashes) stays empty, as the same UNC path typed would have it.
    if (!piece.empty() && !DecodeComponent(piece, name)) return AddressReading::Refused;
    path += '\\';
    if (!piece.empty()) path += name;
  }
  unc = std::move(path);
  return AddressReading::Read;
}

}  // namespace

AddressReading ReadAddress(std::string_view text, std::string& unc) {
  unc.clear();
  constexpr std::string_view kScheme = "smb://";
  if (text.size() >= kScheme.size() && EqualIgnoringAsciiCase(text.substr(0, kScheme.size()), kScheme))
    return ReadSmbAddress(text.substr(kScheme.size()), unc);
  if (text.size() < 2 || text[0] != '/' || text[1] != '/') return AddressReading::NotAnAddress;
  std::string_view path = text;
  while (path.size() > 2 && path.back() == '/') path.remove_suffix(1);
  unc.assign(path);
  for (char& character : unc)
    if (character == '/') character = '\\';
  return AddressReading::Read;
}

bool IsUncPath(std::string_view path) { return path.size() >= 2 && path[0] == '\\' && path[1] == '\\'; }

bool IsUncComponent(std::string_view name) {
  return !name.empty() && name.find_first_of(kSeparators) == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::string_view ServerOfName(std::string_view name) {
  if (IsUncPath(name)) name.remove_prefix(2);
  return IsUncComponent(name) ? name : std::string_view();
}

std::u16string_view ServerOfName(std::u16string_view name) {
  // The separators and the NUL that end a narrow name end a wide one the same way.
  if (name.size() >= 2 && name[0] == u'\\' && name[1] == u'\\') name.remove_prefix(2);
  const bool component =
      !name.empty() && name.find_first_of(std::u16string_view(u"\\/\0", 3)) == std::u16string_view::npos;
  return component ? name : std::u16string_view();
}

uint32_t ParseUncPath(std::string_view text, UncPath& path) {
  UncPath parsed;
  const uint32_t error = Parse(text, parsed);
  // A failed parse leaves nothing behind that a caller could take for a path.
  path = error == ERROR_SUCCESS ? std::move(parsed) : UncPath{};
  return error;
}

uint32_t LookupError(const UncPath& path) {
  if (path.share.empty() || (path.below.empty() && !path.endsInSeparator)) return ERROR_BAD_NETPATH;
  if (path.endsInSeparator) return ERROR_FILE_NOT_FOUND;
  return ERROR_SUCCESS;
}

uint32_t ParseLookupPath(std::string_view text, UncPath& path) {
  const uint32_t parsed = ParseUncPath(text, path);
  return parsed != ERROR_SUCCESS ? parsed : LookupError(path);
}

}  // namespace platform
