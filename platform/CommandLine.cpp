// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/CommandLine.h"

namespace platform {
namespace {
std::string& ProcessCommandLine() {
  static std::string commandLine;
  return commandLine;
}
}  // namespace

std::string JoinCommandLine(int argc, const char* const* argv) {
  std::string line;
  if (argc <= 0 || argv == nullptr) return line;
  line += '"';
  line += argv[0] ? argv[0] : "";
  line += '"';
  for (int index = 1; index < argc; ++index) {
    const std::string argument = argv[index] ? argv[index] : "";
    line += ' ';
    if (!argument.empty() && argument[0] == '-') {
      line += argument;
    } else {
      line += '"';
      line += argument;
      line += '"';
    }
  }
  return line;
}

void SetCommandLine(std::string commandLine) { ProcessCommandLine() = std::move(commandLine); }
const std::string& GetCommandLine() { return ProcessCommandLine(); }

}  // namespace platform
