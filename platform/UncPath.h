// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The one reading of a UNC path (\\SERVER\SHARE\a\b) for the whole program: the file lookup,
// both network backends, the search's names and the browser take paths apart here, so that a
// location means the same whichever backend answers for it. The rules are those of a file
// lookup on the platform the program was written for (docs/behaviour.md, "UNC paths"). It asks
// no server and builds no URL or host path: each backend makes its own from the parsed value.
namespace platform {

// A path that begins with two backslashes is a network path; every other path is the host's.
bool IsUncPath(std::string_view path);

// Whether name can stand as one component of a UNC path: joined to a server it must name that
// share and nothing below it, so it holds no separator, no NUL byte and is not empty.
bool IsUncComponent(std::string_view name);

// The server that a server's name names, as the share services and the tree are handed it:
// "\\SERVER" or "SERVER" both name SERVER. Empty where the name names more than a server (a
// share, a trailing separator) or no server at all. The same rule for UTF-16 names, as the wide
// share service takes them.
std::string_view ServerOfName(std::string_view name);
std::u16string_view ServerOfName(std::u16string_view name);

struct UncPath {
  std::string server;
  // Empty when the path names a server alone.
  std::string share;
  // The components below the share, with "." and ".." resolved as the platform resolves them
  // (never above the share); repeated separators collapse, so none is empty, "." or "..".
  std::vector<std::string> below;
  // The path ends in a separator after its server or share or last component.
  bool endsInSeparator = false;
};

// ERROR_SUCCESS with path filled in, or the error that every use of text fails with:
// ERROR_BAD_NETPATH for a path without the two backslashes or with an empty server name,
// ERROR_INVALID_NAME for a NUL byte anywhere, ERROR_BAD_NET_NAME for an empty share name with
// more after it.
uint32_t ParseUncPath(std::string_view text, UncPath& path);

// The error that a file lookup of a parsed path fails with before any server is asked:
// ERROR_BAD_NETPATH for a server or a share alone (no directory lists them),
// ERROR_FILE_NOT_FOUND for a trailing separator (it names no entry); else ERROR_SUCCESS. A path
// whose components below the share all resolve away names the share alone.
uint32_t LookupError(const UncPath& path);

// ParseUncPath, then LookupError: the path of a file lookup, or why the lookup fails.
uint32_t ParseLookupPath(std::string_view text, UncPath& path);

// A location as Linux desktops write it, read as the UNC path it names, before the location
// rules see it: smb://[user@]host[:port]/share[/path] with its percent escapes decoded, and
// //host/share[/path]. A UNC path has no user and no port: the user is dropped (the credentials
// are asked for as for any UNC path), and only the SMB port 445 may be named. Trailing slashes,
// which mark a folder in these forms, are dropped. The result is the UNC text; whether it
// names a proven location is for the location rules to say (docs/behaviour.md, "Addresses").
enum class AddressReading {
  NotAnAddress,  // neither form: the text is a location as it stands
  Read,          // unc holds the UNC path the address names
  Refused,       // an smb:// address that names no UNC path: unc is empty
};
AddressReading ReadAddress(std::string_view text, std::string& unc);

}  // namespace platform
