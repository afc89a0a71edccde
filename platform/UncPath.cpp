// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/UncPath.h"

#include <utility>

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

}  // namespace

bool IsUncPath(std::string_view path) { return path.size() >= 2 && path[0] == '\\' && path[1] == '\\'; }

bool IsUncComponent(std::string_view name) {
  return !name.empty() && name.find_first_of(kSeparators) == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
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
