#pragma once
#include <string>

// Narrow text is UTF-8 on this host; the NT form of the share service speaks UTF-16. Both
// directions always give a result: text that cannot be converted is replaced, never dropped
// silently and never left to undefined behaviour.
namespace platform {

// Each ill-formed part of the UTF-8 input (the longest prefix of a sequence that could still
// have become valid, or one stray byte) becomes U+FFFD.
std::u16string WideFromNarrow(const std::string& narrow);

// A lone surrogate becomes '?', as the ANSI conversion replaces what it cannot represent.
std::string NarrowFromWide(const std::u16string& wide);

}  // namespace platform
