// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TempDir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "tollvane-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;  // a test that made a directory read-only must not fail the cleanup
  for (auto& entry : fs::recursive_directory_iterator(path_, ignored))
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

void TempDir::Write(const std::string& relativePath, const std::string& bytes) const {
  const fs::path target = fs::path(path_) / relativePath;
  fs::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + target.string());
}

void TempDir::MakeDirectory(const std::string& relativePath) const {
  fs::create_directories(fs::path(path_) / relativePath);
}

std::string TempDir::Read(const std::string& relativePath) const {
  return ReadWholeFile((fs::path(path_) / relativePath).string());
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteWholeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

bool TempDir::Exists(const std::string& relativePath) const {
  std::error_code ignored;
  return fs::exists(fs::path(path_) / relativePath, ignored);
}

CurrentDirectoryScope::CurrentDirectoryScope(const std::string& directory) {
  previous_ = fs::current_path().string();
  fs::current_path(directory);
}

CurrentDirectoryScope::~CurrentDirectoryScope() {
  std::error_code ignored;
  fs::current_path(previous_, ignored);
}
