// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/gate/SambaConfiguration.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/AsciiCase.h"

namespace platform::gate {
namespace {

std::string Trim(const std::string& text) {
  const size_t start = text.find_first_not_of(" \t\r");
  if (start == std::string::npos) return {};
  return text.substr(start, text.find_last_not_of(" \t\r") - start + 1);
}

// Samba ignores blanks and case in parameter names: "Name Resolve Order" is "nameresolveorder".
std::string Key(const std::string& text) {
  std::string key;
  for (char character : AsciiLower(text))
    if (character != ' ' && character != '\t' && character != '_') key += character;
  return key;
}

bool IsTrue(const std::string& value) {
  const std::string word = AsciiLower(value);
  return word == "yes" || word == "true" || word == "1" || word == "on";
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace

SambaClientSettings ParseSambaClientSettings(const std::string& text) {
  SambaClientSettings settings;
  std::istringstream lines(text);
  std::string line;
  bool global = true;  // lines before any section belong to [global]
  while (std::getline(lines, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      global = Key(line) == "[global]";
      continue;
    }
    const size_t equals = line.find('=');
    if (!global || equals == std::string::npos) continue;
    const std::string key = Key(line.substr(0, equals));
    const std::string value = Trim(line.substr(equals + 1));
    if (key == "nameresolveorder") {
      settings.nameResolveOrder.clear();
      std::istringstream words(AsciiLower(value));
      std::string word;
      while (words >> word) settings.nameResolveOrder.push_back(word);
    } else if (key == "disablenetbios") {
      settings.netbiosDisabled = IsTrue(value);
    } else if (key == "workgroup" && !value.empty()) {
      settings.workgroup = value;
    } else if (key == "winsserver") {
      settings.winsServerConfigured = !value.empty();
    }
  }
  return settings;
}

SambaClientSettings ReadSambaClientSettings() {
  if (const char* home = std::getenv("HOME")) {
    const std::string personal = std::string(home) + "/.smb/smb.conf";
    if (std::ifstream(personal)) return ParseSambaClientSettings(ReadText(personal));
  }
  return ParseSambaClientSettings(ReadText("/etc/samba/smb.conf"));
}

std::string FindInLmhosts(const std::string& text, const std::string& name) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string address, entry;
    if (!(words >> address >> entry) || address[0] == '#') continue;
    if (entry.size() >= 2 && entry.front() == '"' && entry.back() == '"')
      entry = entry.substr(1, entry.size() - 2);
    const size_t hash = entry.find('#');  // NAME#20 names one service type
    if (hash != std::string::npos) entry.resize(hash);
    if (AsciiLower(entry) == AsciiLower(name)) return address;
  }
  return {};
}

}  // namespace platform::gate
