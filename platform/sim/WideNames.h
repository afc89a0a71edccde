// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <string_view>

// Text helpers of the simulated network. Names in a network file are UTF-8 in which a lone
// surrogate may stand encoded on its own (as \uD800 in a quoted text writes it), so that a wide
// name with an unpaired surrogate can be simulated; the host's own conversion would replace it.
namespace platform::sim {

// Names of servers and shares are matched as the platform matches them: ASCII letters without
// regard to case, every other byte or unit exactly.
std::string FoldAsciiCase(std::string_view text);
std::u16string FoldAsciiCase(std::u16string_view text);

}  // namespace platform::sim
