// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

// A fresh directory under the system's temporary directory, removed with everything in it when
// the object goes. Also moves the process into a directory for the length of a scope, since the
// logs are written to the current directory.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // Writes bytes to a file below the directory, making parent directories as needed.
  void Write(const std::string& relativePath, const std::string& bytes) const;
  void MakeDirectory(const std::string& relativePath) const;
  // The whole content of a file, or nothing when it does not exist.
  std::string Read(const std::string& relativePath) const;
  bool Exists(const std::string& relativePath) const;

 private:
  std::string path_;
};

// The whole content of a file, or nothing when it cannot be read.
std::string ReadWholeFile(const std::string& path);
// Replaces a file's content; the directory must exist.
void WriteWholeFile(const std::string& path, const std::string& text);

class CurrentDirectoryScope {
 public:
  explicit CurrentDirectoryScope(const std::string& directory);
  ~CurrentDirectoryScope();
  CurrentDirectoryScope(const CurrentDirectoryScope&) = delete;
  CurrentDirectoryScope& operator=(const CurrentDirectoryScope&) = delete;

 private:
  std::string previous_;
};
