// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Narrow text is UTF-8 on this host; the NT form of the share service speaks UTF-16. Both
// directions always give a result: text that cannot be converted is replaced, never dropped
// silently and never left to undefined behaviour.
namespace platform {

// Strict UTF-8 has no surrogates. The simulated network admits them encoded on their own, so
// that it can hand out wide names with an unpaired surrogate, which the host never produces.
enum class Surrogates { Reject, Accept };

// Shortest form only and nothing past U+10FFFF, so that a checked text cannot smuggle a
// character past a later byte-wise test. Decodes the character at `at` and moves past it;
// false (at unchanged) when it is ill-formed.
bool NextCodePoint(std::string_view text, size_t& at, char32_t& codePoint,
                   Surrogates surrogates = Surrogates::Reject);

// A surrogate code point becomes three bytes, and one code unit, of its own.
void AppendUtf8(std::string& out, char32_t codePoint);
void AppendUtf16(std::u16string& out, char32_t codePoint);

constexpr bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Each ill-formed part of the UTF-8 input (the longest prefix of a sequence that could still
// have become valid, or one stray byte) becomes U+FFFD.
std::u16string WideFromNarrow(std::string_view narrow, Surrogates surrogates = Surrogates::Reject);

// A lone surrogate becomes '?', as the ANSI conversion replaces what it cannot represent.
std::string NarrowFromWide(const std::u16string& wide);

}  // namespace platform
