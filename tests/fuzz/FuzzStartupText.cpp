// SPDX-License-Identifier: GPL-3.0-or-later
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "app/LocatorApp.h"
#include "app/Logs.h"
#include "system/System.h"
#include "network/sim/SimNetwork.h"
#include "tests/fuzz/InDirectory.h"

// The texts that start-up takes from outside: the command line (option values), the home
// directory and sub-directory that the location rules cut apart, and root.ref's first line.
// The input is split at its first two NUL bytes into command line, location and file content.
namespace {

std::string& Scratch() {
  static std::string directory = [] {
    char pattern[] = "/tmp/tollvane-fuzz-startup-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (made == nullptr) std::abort();
    return std::string(made);
  }();
  return directory;
}

std::string Piece(const std::string& input, size_t& start) {
  const size_t end = input.find('\0', start);
  std::string piece = input.substr(start, end == std::string::npos ? std::string::npos : end - start);
  start = end == std::string::npos ? input.size() : end + 1;
  return piece;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  const std::string commandLine = Piece(input, start);
  const std::string location = Piece(input, start);
  const std::string content = input.substr(start);

  InDirectory inScratch(Scratch());
  static std::unique_ptr<platform::System> system = [] {
    std::string reason;
    return std::make_unique<platform::System>(platform::sim::ParseSimNetwork("", Scratch(), reason));
  }();
  CLocatorApp app(*system);

  for (const char* option : {"-p", "-v", "-d", "-ls", "-s", "\""}) {
    const std::string value = app.GetOptionValue(option, commandLine);
    if (value.find('"') != std::string::npos || value.size() > commandLine.size()) __builtin_trap();
    if (!value.empty() && commandLine.find('"' + value + '"') == std::string::npos) __builtin_trap();
  }

  app.m_strHomeDir = app.GetOptionValue("-p", commandLine);
  app.m_strSubDir = app.GetOptionValue("-d", commandLine);
  app.m_strMarker = kDefaultMarker;
  app.m_bLogging = 0;
  const std::string leaf = app.GetLeafName();
  const std::string parent = app.GetParentName();
  if (leaf.size() + parent.size() > app.m_strHomeDir.size()) __builtin_trap();
  const std::string withSubDir = app.AppendSubDir(location);
  if (withSubDir.compare(0, location.size(), location) != 0) __builtin_trap();
  const std::string shown = app.StripSubDir(withSubDir);
  if (shown.size() > withSubDir.size()) __builtin_trap();
  app.ValidateLocation(location);

  app.m_strRefFile = Scratch() + "/root.ref";
  std::ofstream(app.m_strRefFile, std::ios::binary | std::ios::trunc) << content;
  const std::string line = app.ReadRefFile();
  // The first line: a prefix of the file without LF, NUL or CR.
  if (content.compare(0, line.size(), line) != 0 || line.find_first_of(std::string("\n\r\0", 3)) != std::string::npos)
    __builtin_trap();
  const size_t end = content.find_first_of(std::string("\n\r\0", 3));
  if (line.size() != (end == std::string::npos ? content.size() : end)) __builtin_trap();
  return 0;
}
