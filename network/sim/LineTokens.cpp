// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/sim/LineTokens.h"

#include <cstdint>

#include "base/Format.h"
#include "base/TextConversion.h"

namespace platform::sim {
namespace {

bool IsBlank(char byte) { return byte == ' ' || byte == '\t'; }

bool IsKeyCharacter(char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '-';
}

// One token: everything up to the next blank outside double quotes.
bool ScanToken(std::string_view line, size_t& position, std::string_view& token,
               std::string& error) {
  const size_t start = position;
  bool quoted = false;
  while (position < line.size() && (quoted || !IsBlank(line[position]))) {
    const char byte = line[position];
    if (quoted && byte == '\\' && position + 1 < line.size()) {
      position += 2;
      continue;
    }
    if (byte == '"') quoted = !quoted;
    ++position;
  }
  if (quoted) {
    error = "a text in double quotes is not closed";
    return false;
  }
  token = line.substr(start, position - start);
  return true;
}

int HexValue(char byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  return -1;
}

bool ReadHex(std::string_view text, size_t position, size_t digits, uint32_t& value) {
  if (position + digits > text.size()) return false;
  value = 0;
  for (size_t index = 0; index < digits; ++index) {
    const int digit = HexValue(text[position + index]);
    if (digit < 0) return false;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return true;
}

bool DecodeQuoted(std::string_view raw, std::string& text, std::string& error) {
  text.clear();
  size_t position = 1;
  while (position < raw.size() && raw[position] != '"') {
    const char byte = raw[position];
    if (byte != '\\') {
      text += byte;
      ++position;
      continue;
    }
    if (position + 1 >= raw.size()) {
      error = "a text in double quotes is not closed";
      return false;
    }
    const char escape = raw[position + 1];
    position += 2;
    uint32_t value = 0;
    switch (escape) {
      case '\\': text += '\\'; break;
      case '"': text += '"'; break;
      case 'n': text += '\n'; break;
      case 't': text += '\t'; break;
      case 'x':
        if (!ReadHex(raw, position, 2, value)) {
          error = "\\x needs two hexadecimal digits";
          return false;
        }
        text += static_cast<char>(value);
        position += 2;
        break;
      case 'u': {
        if (!ReadHex(raw, position, 4, value)) {
          error = "\\u needs four hexadecimal digits";
          return false;
        }
        position += 4;
        uint32_t low = 0;
        // A written pair is one character; a surrogate on its own stays one code unit.
        if (IsHighSurrogate(value) && raw.substr(position, 2) == "\\u" &&
            ReadHex(raw, position + 2, 4, low) && IsLowSurrogate(low)) {
          value = 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
          position += 6;
        }
        AppendUtf8(text, value);
        break;
      }
      default:
        error = "unknown escape \\" + Printable(std::string_view(&escape, 1)) + " in a quoted text";
        return false;
    }
  }
  if (position >= raw.size()) {
    error = "a text in double quotes is not closed";
    return false;
  }
  if (position + 1 != raw.size()) {
    error = "text follows the closing double quote";
    return false;
  }
  return true;
}

}  // namespace

bool TokenizeLine(std::string_view line, LineTokens& tokens, std::string& error) {
  tokens = LineTokens{};
  size_t position = 0;
  while (position < line.size() && line[position] == ' ') ++position;
  tokens.indentation = position;
  if (position < line.size() && line[position] == '\t') {
    error = "a tab in the indentation (indent with two blanks per level)";
    return false;
  }
  if (position == line.size() || line[position] == '#') return true;

  std::vector<std::string_view> words;
  while (position < line.size()) {
    if (IsBlank(line[position])) {
      ++position;
      continue;
    }
    std::string_view word;
    if (!ScanToken(line, position, word, error)) return false;
    words.push_back(word);
  }

  const std::string_view kind = words.front();
  for (char byte : kind) {
    if (!IsKeyCharacter(byte)) {
      error = "the line does not begin with a kind: \"" + Printable(kind) + "\"";
      return false;
    }
  }
  tokens.kind = std::string(kind);

  size_t next = 1;
  if (next < words.size() &&
      (words[next].front() == '"' || words[next].find('=') == std::string_view::npos)) {
    std::string name;
    if (!DecodeText(words[next], name, error)) {
      error = "the name: " + error;
      return false;
    }
    tokens.name = std::move(name);
    ++next;
  }
  for (; next < words.size(); ++next) {
    const std::string_view word = words[next];
    const size_t equals = word.find('=');
    const std::string_view key = word.substr(0, equals);
    bool valid = equals != std::string_view::npos && equals > 0;
    for (char byte : key) valid = valid && IsKeyCharacter(byte);
    if (!valid) {
      error = "expected key=value, found \"" + Printable(word) + "\"";
      return false;
    }
    for (const KeyValue& earlier : tokens.keys) {
      if (earlier.key == key) {
        error = "the key " + std::string(key) + " is given twice";
        return false;
      }
    }
    tokens.keys.push_back({std::string(key), word.substr(equals + 1)});
  }
  return true;
}

bool DecodeText(std::string_view raw, std::string& text, std::string& error) {
  if (!raw.empty() && raw.front() == '"') return DecodeQuoted(raw, text, error);
  if (raw.find('"') != std::string_view::npos) {
    error = "a bare word holds a double quote (write the whole value in double quotes)";
    return false;
  }
  text = std::string(raw);
  return true;
}

bool DecodeFields(std::string_view raw, std::vector<std::string>& fields, std::string& error) {
  fields.clear();
  size_t start = 0;
  bool quoted = false;
  for (size_t position = 0; position <= raw.size(); ++position) {
    if (position == raw.size() || (!quoted && raw[position] == ':')) {
      std::string field;
      if (!DecodeText(raw.substr(start, position - start), field, error)) return false;
      fields.push_back(std::move(field));
      start = position + 1;
    } else if (quoted && raw[position] == '\\') {
      ++position;
    } else if (raw[position] == '"') {
      quoted = !quoted;
    }
  }
  return true;
}

std::string Printable(std::string_view value) {
  constexpr size_t kShown = 60;
  std::string shown;
  for (size_t index = 0; index < value.size() && index < kShown; ++index) {
    const auto byte = static_cast<unsigned char>(value[index]);
    if (byte >= 0x20 && byte < 0x7F) {
      shown += static_cast<char>(byte);
    } else {
      shown += Format("\\x%02X", byte);
    }
  }
  if (value.size() > kShown) shown += "...";
  return shown;
}

}  // namespace platform::sim
