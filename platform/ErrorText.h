// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <string>

namespace platform {

// The words in which the user is told what a network or file error code means: one short clause
// without a capital or a full stop, to follow "Cannot be read: " or the like. A code it does not
// know is named by its number. The logs keep printing codes as numbers; this is for people.
std::string ErrorText(uint32_t code);

}  // namespace platform
