// SPDX-License-Identifier: GPL-3.0-or-later
#include <libsmbclient.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/smb/UncPath.h"

// A UNC path from the network or the user, turned into the URL that libsmbclient is given, and
// taken apart again as the library does: no name may add a user, a password, a port, a query or
// a further path segment, and each segment decodes with the library's own decoder to its name
// byte for byte.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string unc(reinterpret_cast<const char*>(data), size);
  const std::optional<UncPath> path = ParseUnc(unc);
  if (!path) return 0;
  const std::string url = BuildSmbUrl(path->server, path->components, path->components.size());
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
  if (segments.size() != path->components.size() + 1) __builtin_trap();
  // The decoder writes a C string: a name with a NUL byte would decode to less, so no path holds one.
  if (unc.find('\0') != std::string::npos) __builtin_trap();
  auto expect = [](const std::string& name, const std::string& segment) {
    if (Decode(segment) != name) __builtin_trap();
  };
  expect(path->server, segments[0]);
  for (size_t index = 0; index < path->components.size(); ++index)
    expect(path->components[index], segments[index + 1]);
  return 0;
}
