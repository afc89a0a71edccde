// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/ProgramLocation.h"

#include <unistd.h>

namespace platform::host {
namespace {

std::string RunningProgramDirectory() {
  char path[4096];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return {};
  const std::string program(path, static_cast<size_t>(length));
  const size_t slash = program.rfind('/');
  return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

}  // namespace

std::string FindCompanionProgram(std::string_view name, std::string_view fromRunning,
                                 const std::string& installed) {
  const std::string directory = RunningProgramDirectory();
  if (!directory.empty()) {
    const std::string beside = directory + "/" + std::string(name);
    if (::access(beside.c_str(), X_OK) == 0) return beside;
    if (!fromRunning.empty()) {
      const std::string relative = directory + "/" + std::string(fromRunning) + "/" + std::string(name);
      if (::access(relative.c_str(), X_OK) == 0) return relative;
    }
  }
  if (!installed.empty() && ::access(installed.c_str(), X_OK) == 0) return installed;
  return {};
}

}  // namespace platform::host
