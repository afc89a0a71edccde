#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// UTF-8 as the discovery parsers accept it: shortest form only, no surrogates, nothing past
// U+10FFFF, so that a checked text cannot smuggle a character past a later byte-wise test.
namespace platform::smb::discovery {

// Decodes the character at `at` and moves past it; false (at unchanged) when it is malformed.
bool NextCodePoint(std::string_view text, size_t& at, uint32_t& codePoint);

void AppendUtf8(std::string& out, uint32_t codePoint);

}  // namespace platform::smb::discovery
