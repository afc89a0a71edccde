// SPDX-License-Identifier: GPL-3.0-or-later
#include "smb/NetLabTree.h"

#include <sstream>

namespace smbtest {

std::string FormatTreeLine(const TreeLine& line) {
  return line.kind + "\t" + std::to_string(line.depth) + "\t" + std::to_string(line.code) + "\t" +
         std::to_string(line.lastError) + "\t" + std::to_string(line.milliseconds) + "\t" +
         line.remoteName + "\t" + line.provider;
}

std::vector<TreeLine> ParseTreeLines(const std::string& text) {
  std::vector<TreeLine> lines;
  std::istringstream input(text);
  std::string row;
  while (std::getline(input, row)) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab; (tab = row.find('\t', start)) != std::string::npos; start = tab + 1)
      fields.push_back(row.substr(start, tab - start));
    fields.push_back(row.substr(start));
    if (fields.size() != 7) continue;
    TreeLine line;
    line.kind = fields[0];
    line.depth = std::stoi(fields[1]);
    line.code = static_cast<uint32_t>(std::stoul(fields[2]));
    line.lastError = static_cast<uint32_t>(std::stoul(fields[3]));
    line.milliseconds = std::stol(fields[4]);
    line.remoteName = fields[5];
    line.provider = fields[6];
    lines.push_back(line);
  }
  return lines;
}

}  // namespace smbtest
