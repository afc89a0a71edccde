// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "network/gate/NetworkOptions.h"

// What the program tells a helper when it starts it: the parent it must outlive no longer, and
// the backend's bounds. Nothing secret ever goes here (arguments are visible to every user); the
// socket is the helper's descriptor 3.
namespace platform::remote {

constexpr int kHelperSocket = 3;

struct HelperArguments {
  pid_t parent = 0;
  gate::SmbOptions options;
};

std::vector<std::string> FormatHelperArguments(const HelperArguments& arguments);
// Null when an argument is missing, unknown or out of range.
std::optional<HelperArguments> ParseHelperArguments(int argc, const char* const* argv);

}  // namespace platform::remote
