// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <string_view>

// The checks a name from the network passes before it may stand for a server: it becomes a
// component of a UNC path, a line of servers.txt and an entry of the tree, so it must not carry
// a path separator, a wildcard, a control character, or anything that could split the path.
namespace platform::discovery {

// 1 to 63 bytes of valid UTF-8, no control character, none of \ / : * ? " < > | and not only
// dots or blanks. Leading and trailing blanks are the caller's to trim first.
bool IsUsableServerName(std::string_view name);

// The same characters, up to 253 bytes: a domain may be given as a DNS name.
bool IsUsableWorkgroup(std::string_view name);

std::string TrimBlanks(std::string_view text);

// A DNS name as RFC 1123 writes one: dot-separated labels of letters, digits and inner hyphens,
// at most 253 bytes (a trailing dot allowed), and not a text that reads as an IPv4 address.
bool IsDnsHostName(std::string_view host);

}  // namespace platform::discovery
