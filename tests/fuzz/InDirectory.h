// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <string>

// The logs land in the current directory: a scratch directory for the length of one input,
// and back afterwards, since libFuzzer reads relative corpus paths between inputs.
class InDirectory {
 public:
  explicit InDirectory(const std::string& directory) {
    if (::getcwd(previous_, sizeof previous_) == nullptr || ::chdir(directory.c_str()) != 0) std::abort();
  }
  ~InDirectory() {
    if (::chdir(previous_) != 0) std::abort();
  }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  char previous_[4096];
};
