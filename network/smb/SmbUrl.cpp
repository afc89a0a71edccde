// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/smb/SmbUrl.h"

namespace platform::smb {

std::string EncodeUrlComponent(std::string_view text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (unsigned char byte : text) {
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                            byte == '_' || byte == '~' || byte == '$';
    if (unreserved) {
      encoded += static_cast<char>(byte);
    } else {
      encoded += '%';
      encoded += hex[byte >> 4];
      encoded += hex[byte & 0x0F];
    }
  }
  return encoded;
}

std::string NameUrl(std::string_view name) { return "smb://" + EncodeUrlComponent(name); }

std::string PathUrl(std::string_view host, const UncPath& path, size_t belowCount) {
  std::string url = NameUrl(host);
  if (path.share.empty()) return url;
  url += "/" + EncodeUrlComponent(path.share);
  for (size_t index = 0; index < belowCount && index < path.below.size(); ++index)
    url += "/" + EncodeUrlComponent(path.below[index]);
  return url;
}

}  // namespace platform::smb
