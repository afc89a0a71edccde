// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// What the child in the client's namespace saw of the tree, one line each, as it reports it to
// the test that started it.
namespace smbtest {

struct TreeLine {
  std::string kind;  // "entry", "fail" (an open that failed), "listing" (a server's NT listing)
  int depth = 0;
  uint32_t code = 0;       // entry: display type; fail, listing: the result
  uint32_t lastError = 0;  // entry: usage; fail: the last error
  long milliseconds = 0;   // how long the open or the listing took
  std::string remoteName;  // fail: the extended error's description
  std::string provider;    // fail: the extended error's provider; listing: the names, with commas
};

std::string FormatTreeLine(const TreeLine& line);
std::vector<TreeLine> ParseTreeLines(const std::string& text);

}  // namespace smbtest
