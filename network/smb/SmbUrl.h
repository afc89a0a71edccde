// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <string_view>

#include "platform/UncPath.h"

// The smb URLs that libsmbclient is given, built from parsed UNC paths and names. Every piece
// is percent-encoded, so that no server, share or file name can change the host, port, user or
// path of the request. It does not parse UNC paths (platform/UncPath does) nor check them.
namespace platform::smb {

// Percent-encodes every byte outside the URL's unreserved set, so that '@', ':', '%', '?', '#',
// '/', ';' and the rest stay inside their component.
std::string EncodeUrlComponent(std::string_view text);

// smb://NAME, for a server or a workgroup.
std::string NameUrl(std::string_view name);

// smb://HOST/SHARE/... with the first belowCount components below the share; host stands for
// the path's server (it may be the address that the server's name was found at).
std::string PathUrl(std::string_view host, const UncPath& path, size_t belowCount);

}  // namespace platform::smb
