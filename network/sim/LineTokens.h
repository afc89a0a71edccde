// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One line of a network file split into its parts, and the decoding of its values. Values stay
// as written until a key's meaning says whether they hold one text or several fields.
namespace platform::sim {

struct KeyValue {
  std::string key;
  std::string_view raw;  // as written, quotes and escapes included; points into the line
};

struct LineTokens {
  size_t indentation = 0;
  std::string kind;  // empty for a blank line or a comment
  std::optional<std::string> name;
  std::vector<KeyValue> keys;
};

// False with a reason when the line is malformed.
bool TokenizeLine(std::string_view line, LineTokens& tokens, std::string& error);

// A bare word as it stands, or a text in double quotes with its escapes resolved.
bool DecodeText(std::string_view raw, std::string& text, std::string& error);

// Fields separated by ':' outside double quotes, each one decoded as a text.
bool DecodeFields(std::string_view raw, std::vector<std::string>& fields, std::string& error);

// A value for an error message: bytes outside printable ASCII as \xNN, long values shortened.
std::string Printable(std::string_view value);

}  // namespace platform::sim
