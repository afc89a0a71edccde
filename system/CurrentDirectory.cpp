// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/CurrentDirectory.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

namespace platform {

bool GetCurrentDirectory(std::string& directory) {
  // No fixed buffer: the host's paths may be longer than any buffer a caller would pick.
  std::vector<char> buffer(4096);
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      directory.assign(buffer.data());
      return true;
    }
    if (errno != ERANGE) return false;
    buffer.resize(buffer.size() * 2);
  }
  return false;
}

}  // namespace platform
