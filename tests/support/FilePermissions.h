// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

// Tests of read-only directories and unreadable files run as root on the project's machines,
// where permission bits do not stop anything. This scope removes the capabilities that override
// them, and the one that lets root give a file to another owner, from the calling thread's
// effective set, and gives them back at its end, so that the thread meets the bits and owners
// as an ordinary user would. Without root it changes nothing.
class FilePermissionScope {
 public:
  FilePermissionScope();
  ~FilePermissionScope();
  FilePermissionScope(const FilePermissionScope&) = delete;
  FilePermissionScope& operator=(const FilePermissionScope&) = delete;

 private:
  bool changed_ = false;
  unsigned saved_[2] = {0, 0};
};

// True when the calling thread cannot create a file in directory: the precondition of a test
// that relies on a read-only directory.
bool CannotCreateIn(const std::string& directory);
