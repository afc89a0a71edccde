// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/smb/UncPath.h"

#include "platform/smb/SmbNetwork.h"

namespace platform::smb {

std::optional<UncPath> ParseUnc(const std::string& unc) {
  if (unc.size() < 3 || unc[0] != '\\' || unc[1] != '\\') return std::nullopt;
  // libsmbclient takes names as C strings: a NUL byte would end one early and name another file.
  if (unc.find('\0') != std::string::npos) return std::nullopt;
  UncPath path;
  size_t start = 2;
  const size_t serverEnd = unc.find('\\', start);
  path.server = unc.substr(start, serverEnd == std::string::npos ? std::string::npos : serverEnd - start);
  if (path.server.empty()) return std::nullopt;
  if (serverEnd == std::string::npos) return path;
  start = serverEnd + 1;
  while (true) {
    const size_t end = unc.find('\\', start);
    std::string component = unc.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (end == std::string::npos) {
      // A path that ends in a backslash keeps its empty last component.
      if (!component.empty() || !path.components.empty()) path.components.push_back(component);
      break;
    }
    if (!component.empty()) path.components.push_back(component);
    start = end + 1;
  }
  return path;
}

std::string EncodeUrlComponent(const std::string& text) {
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

std::string BuildSmbUrl(const std::string& host, const std::vector<std::string>& components,
                        size_t count) {
  std::string url = "smb://" + EncodeUrlComponent(host);
  for (size_t index = 0; index < count && index < components.size(); ++index)
    url += "/" + EncodeUrlComponent(components[index]);
  return url;
}

std::string UncToSmbUrl(const std::string& unc) {
  const std::optional<UncPath> path = ParseUnc(unc);
  if (!path) return {};
  return BuildSmbUrl(path->server, path->components, path->components.size());
}

}  // namespace platform::smb
