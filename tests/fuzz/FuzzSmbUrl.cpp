// SPDX-License-Identifier: GPL-3.0-or-later
#include <libsmbclient.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Errors.h"
#include "platform/UncPath.h"
#include "network/smb/SmbUrl.h"

// A UNC path from the network or the user, taken apart and turned into the URL that libsmbclient
// is given, and that URL taken apart again as the library does. The parsed value holds only
// whole components (none empty, none with a separator or a NUL byte, none "." or ".." below the
// share, which the reader resolves) and reads back the same when written out again; a lookup
// path has a share and a component below it. No name
// may add a user, a password, a port, a query or a further path segment to the URL, and each
// segment decodes with the library's own decoder to its name byte for byte.
using namespace platform;
using namespace platform::smb;

namespace {

std::string Decode(const std::string& segment) {
  // The library's decoder reads an uninitialised pointer when it is given an empty string.
  if (segment.empty()) return {};
  std::vector<char> source(segment.begin(), segment.end());
  source.push_back('\0');
  std::vector<char> decoded(segment.size() + 1, '\0');
  if (smbc_urldecode(decoded.data(), source.data(), decoded.size()) != 0) __builtin_trap();
  return decoded.data();
}

bool SameValue(const UncPath& first, const UncPath& second) {
  return first.server == second.server && first.share == second.share && first.below == second.below &&
         first.endsInSeparator == second.endsInSeparator;
}

// The parsed value written out with backslashes only, as the program writes locations.
std::string WrittenOut(const UncPath& path) {
  std::string text = "\\\\" + path.server;
  if (!path.share.empty()) text += "\\" + path.share;
  for (const std::string& component : path.below) text += "\\" + component;
  if (path.endsInSeparator) text += "\\";
  return text;
}

void CheckValue(const UncPath& path) {
  if (!IsUncComponent(path.server)) __builtin_trap();
  if (!path.share.empty() && !IsUncComponent(path.share)) __builtin_trap();
  if (path.share.empty() && !path.below.empty()) __builtin_trap();
  for (const std::string& component : path.below)
    if (!IsUncComponent(component) || component == "." || component == "..") __builtin_trap();
  UncPath again;
  if (ParseUncPath(WrittenOut(path), again) != ERROR_SUCCESS || !SameValue(path, again)) __builtin_trap();
  UncPath lookup;
  if (ParseLookupPath(WrittenOut(path), lookup) == ERROR_SUCCESS) {
    if (lookup.share.empty() || lookup.below.empty() || lookup.endsInSeparator) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string unc(reinterpret_cast<const char*>(data), size);
  UncPath path;
  if (ParseUncPath(unc, path) != ERROR_SUCCESS) return 0;
  // The decoder writes a C string: a name with a NUL byte would decode to less, so no path holds one.
  if (unc.find('\0') != std::string::npos) __builtin_trap();
  CheckValue(path);
  const std::string url = PathUrl(path.server, path, path.below.size());
  if (url.compare(0, 6, "smb://") != 0) __builtin_trap();
  // Nothing but the unreserved set and escapes: no '@' or ':' for a user or port, no '?', '#',
  // ';' or '/' inside a piece.
  const std::string rest = url.substr(6);
  for (char byte : rest)
    if (std::strchr("@:?#;&=+,[] \\", byte) != nullptr || static_cast<unsigned char>(byte) < 0x21 ||
        static_cast<unsigned char>(byte) > 0x7E)
      __builtin_trap();

  std::vector<std::string> segments;
  size_t start = 0;
  for (;;) {
    const size_t slash = rest.find('/', start);
    segments.push_back(rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  if (segments.size() != 1 + (path.share.empty() ? 0 : 1) + path.below.size()) __builtin_trap();
  auto expect = [](const std::string& name, const std::string& segment) {
    if (Decode(segment) != name) __builtin_trap();
  };
  expect(path.server, segments[0]);
  if (path.share.empty()) return 0;
  expect(path.share, segments[1]);
  for (size_t index = 0; index < path.below.size(); ++index) expect(path.below[index], segments[index + 2]);
  return 0;
}
