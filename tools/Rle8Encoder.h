// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Compresses one 8-bit bitmap in the BI_RLE8 form: repeated indices become encoded runs, mixed
// stretches of three or more become absolute runs, each row ends with an end-of-line escape and the
// bitmap with end-of-bitmap. Rows are given top-down and written bottom-up, as bitmaps store them.
// Every pixel is written, so a frame never depends on the frame before it.
namespace rle8 {

inline std::size_t RunLength(const std::uint8_t* row, std::size_t from, std::size_t width) {
  std::size_t end = from + 1;
  while (end < width && end - from < 255 && row[end] == row[from]) ++end;
  return end - from;
}

inline void EncodeRow(const std::uint8_t* row, std::size_t width, std::vector<std::uint8_t>& out) {
  std::size_t x = 0;
  while (x < width) {
    const std::size_t run = RunLength(row, x, width);
    if (run >= 2) {
      out.push_back(static_cast<std::uint8_t>(run));
      out.push_back(row[x]);
      x += run;
      continue;
    }
    // A literal stretch ends where a run of three begins: a run of two costs as much inside an
    // absolute run as on its own.
    std::size_t end = x;
    while (end < width && end - x < 255 && RunLength(row, end, width) < 3) ++end;
    const std::size_t count = end - x;
    if (count < 3) {
      // Absolute mode cannot hold fewer than three pixels.
      for (std::size_t i = 0; i < count; ++i) {
        out.push_back(1);
        out.push_back(row[x + i]);
      }
    } else {
      out.push_back(0);
      out.push_back(static_cast<std::uint8_t>(count));
      out.insert(out.end(), row + x, row + end);
      if (count % 2 != 0) out.push_back(0);  // absolute runs end on a 16-bit boundary
    }
    x = end;
  }
}

// pixels: width * height indices, top row first.
inline std::vector<std::uint8_t> Encode(const std::vector<std::uint8_t>& pixels, std::size_t width,
                                        std::size_t height) {
  std::vector<std::uint8_t> out;
  for (std::size_t y = height; y-- > 0;) {
    EncodeRow(pixels.data() + y * width, width, out);
    out.push_back(0);
    out.push_back(y == 0 ? 1 : 0);  // end of bitmap after the top row, else end of line
  }
  return out;
}

}  // namespace rle8
