// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/CommandLine.h"

namespace platform {
namespace {
std::string& ProcessCommandLine() {
  static std::string commandLine;
  return commandLine;
}

std::vector<QuotedArgument>& ProcessArgumentsHoldingQuotes() {
  static std::vector<QuotedArgument> arguments;
  return arguments;
}

bool IsWrittenAsItStands(const std::string& argument) { return !argument.empty() && argument[0] == '-'; }

// Builds the joined line; each argument put in quotes that holds a quote goes to `holding`.
std::string Join(int argc, const char* const* argv, std::vector<QuotedArgument>* holding) {
  std::string line;
  if (argc <= 0 || argv == nullptr) return line;
  for (int index = 0; index < argc; ++index) {
    const std::string argument = argv[index] ? argv[index] : "";
    if (index > 0) line += ' ';
    // The program's path is always quoted; an argument that begins with '-' is the user's own
    // quoting and stands as it is.
    if (index > 0 && IsWrittenAsItStands(argument)) {
      line += argument;
      continue;
    }
    const size_t begin = line.size();
    line += '"';
    line += argument;
    line += '"';
    if (holding != nullptr && argument.find('"') != std::string::npos)
      holding->push_back({argument, begin, line.size()});
  }
  return line;
}
}  // namespace

std::string JoinCommandLine(int argc, const char* const* argv) { return Join(argc, argv, nullptr); }

std::vector<QuotedArgument> ArgumentsHoldingQuotes(int argc, const char* const* argv) {
  std::vector<QuotedArgument> holding;
  Join(argc, argv, &holding);
  return holding;
}

void SetCommandLine(std::string commandLine) {
  ProcessCommandLine() = std::move(commandLine);
  ProcessArgumentsHoldingQuotes().clear();
}

void SetCommandLine(int argc, const char* const* argv) {
  std::vector<QuotedArgument> holding;
  ProcessCommandLine() = Join(argc, argv, &holding);
  ProcessArgumentsHoldingQuotes() = std::move(holding);
}

const std::string& GetCommandLine() { return ProcessCommandLine(); }
const std::vector<QuotedArgument>& GetArgumentsHoldingQuotes() { return ProcessArgumentsHoldingQuotes(); }

}  // namespace platform
