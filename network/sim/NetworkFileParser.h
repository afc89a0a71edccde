// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "network/sim/NetworkModel.h"

// Reads the text of a network file into the model: the tree from the indentation, the entries'
// defaults from their place in it, and the look-up tables by server and share name. Stops at
// the first malformed line and names it; it never guesses what a malformed line meant.
namespace platform::sim {

struct LineTokens;

class NetworkFileParser {
 public:
  // Relative share directories are taken relative to baseDirectory.
  explicit NetworkFileParser(std::string baseDirectory)
      : baseDirectory_(std::move(baseDirectory)) {}

  // Null with "line N: reason" when the text is malformed.
  std::shared_ptr<NetworkModel> Parse(std::string_view text, std::string& error);

 private:
  struct OpenLine {
    size_t indentation;
    size_t node;  // kNoNode for the root line, which takes no children
  };

  bool ParseLine(std::string_view line, std::string& error);
  bool AddEntry(const LineTokens& tokens, std::string& error);
  void BuildIndexes();

  std::string baseDirectory_;
  std::shared_ptr<NetworkModel> model_;
  std::vector<OpenLine> open_;
  size_t lineNumber_ = 0;
  size_t rootLine_ = 0;
};

}  // namespace platform::sim
