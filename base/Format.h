// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdarg>
#include <string>

// printf-style formatting into a byte string. The program's log lines are defined by printf
// widths and precisions, so they are built with the C formatter rather than with streams.
namespace platform {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* format, va_list arguments);

}  // namespace platform
