// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/CommandLine.h"

namespace platform {
namespace {
std::string& ProcessCommandLine() {
  static std::string commandLine;
  return commandLine;
}

std::string& ProcessUnquotableArgument() {
  static std::string argument;
  return argument;
}

bool IsWrittenAsItStands(const std::string& argument) { return !argument.empty() && argument[0] == '-'; }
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
    if (IsWrittenAsItStands(argument)) {
      line += argument;
    } else {
      line += '"';
      line += argument;
      line += '"';
    }
  }
  return line;
}

// An argument that begins with '-' is the user's own quoting and stands as it is.
std::string UnquotableArgument(int argc, const char* const* argv) {
  for (int index = 0; index < argc && argv != nullptr; ++index) {
    const std::string argument = argv[index] ? argv[index] : "";
    if ((index == 0 || !IsWrittenAsItStands(argument)) && argument.find('"') != std::string::npos)
      return argument;
  }
  return {};
}

void SetCommandLine(std::string commandLine) {
  ProcessCommandLine() = std::move(commandLine);
  ProcessUnquotableArgument().clear();
}

void SetCommandLine(int argc, const char* const* argv) {
  ProcessCommandLine() = JoinCommandLine(argc, argv);
  ProcessUnquotableArgument() = UnquotableArgument(argc, argv);
}

const std::string& GetCommandLine() { return ProcessCommandLine(); }
const std::string& GetUnquotableArgument() { return ProcessUnquotableArgument(); }

}  // namespace platform
