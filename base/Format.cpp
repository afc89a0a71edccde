// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/Format.h"

#include <cstdio>
#include <vector>

namespace platform {

std::string FormatV(const char* format, va_list arguments) {
  char small[512];
  va_list copy;
  va_copy(copy, arguments);
  const int needed = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (needed < 0) return {};
  if (static_cast<size_t>(needed) < sizeof small) return std::string(small, static_cast<size_t>(needed));
  std::string large(static_cast<size_t>(needed) + 1, '\0');
  std::vsnprintf(large.data(), large.size(), format, arguments);
  large.resize(static_cast<size_t>(needed));
  return large;
}

std::string Format(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::string result = FormatV(format, arguments);
  va_end(arguments);
  return result;
}

}  // namespace platform
