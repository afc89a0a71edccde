// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// The process's command line as one string. The options are found by substring search over it,
// so on a platform that hands over an argument vector the vector is joined once, at start-up.
namespace platform {

// The program path in double quotes, then each argument after one blank: an argument that
// begins with '-' as it stands, every other one in double quotes.
std::string JoinCommandLine(int argc, const char* const* argv);

// An argument that the joined line puts in double quotes although it holds a double quote
// itself: text read from it up to the next quote is not what the user gave. begin and end
// bound it in the joined line, its own quotes included (end is one past the closing quote).
struct QuotedArgument {
  std::string text;
  size_t begin = 0;
  size_t end = 0;
};

// Such arguments in the order they stand. Whether one matters is for the reader of the options
// to say: only a value that an option takes is cut by the quote.
std::vector<QuotedArgument> ArgumentsHoldingQuotes(int argc, const char* const* argv);

void SetCommandLine(std::string commandLine);
// Joins the vector and keeps its arguments that hold a double quote.
void SetCommandLine(int argc, const char* const* argv);
const std::string& GetCommandLine();
const std::vector<QuotedArgument>& GetArgumentsHoldingQuotes();

}  // namespace platform
