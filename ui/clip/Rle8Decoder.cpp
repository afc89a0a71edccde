// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/clip/Rle8Decoder.h"

#include <algorithm>
#include <cstddef>

bool DecodeRle8(std::span<const std::uint8_t> data, int width, int height,
                std::vector<std::uint8_t>& pixels) {
  if (width <= 0 || height <= 0 ||
      pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    return false;
  }
  std::size_t at = 0;
  int x = 0;
  int y = 0;  // from the bottom row up
  auto row = [&] { return pixels.data() + static_cast<std::size_t>(height - 1 - y) * width; };

  while (at < data.size()) {
    if (y >= height) return true;  // whatever follows the top row has nowhere to go
    if (data.size() - at < 2) return false;
    const std::uint8_t count = data[at];
    const std::uint8_t value = data[at + 1];
    at += 2;
    if (count > 0) {
      const int fill = std::min<int>(count, width - x);
      std::fill_n(row() + x, fill, value);
      x += fill;
      continue;
    }
    switch (value) {
      case 0:  // end of line
        x = 0;
        ++y;
        break;
      case 1:  // end of bitmap
        return true;
      case 2:  // delta: move right and up, leaving the pixels in between as they were
        if (data.size() - at < 2) return false;
        x = std::min(width, x + data[at]);
        y += data[at + 1];
        at += 2;
        break;
      default: {  // absolute run of `value` literal indices, padded to 16 bits
        if (data.size() - at < value) return false;
        const int copy = std::min<int>(value, width - x);
        std::copy_n(data.data() + at, copy, row() + x);
        x += copy;
        at = std::min(data.size(), at + value + (value & 1));
        break;
      }
    }
  }
  return true;
}
