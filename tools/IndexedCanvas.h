// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

// A small bitmap of palette indices with the few drawing operations the artwork needs. No
// anti-aliasing: every pixel is one of the palette's colours. Drawing outside is clipped.
class IndexedCanvas {
 public:
  IndexedCanvas(int width, int height, std::uint8_t background)
      : width_(width),
        height_(height),
        pixels_(static_cast<std::size_t>(width) * height, background) {}

  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::vector<std::uint8_t>& Pixels() const { return pixels_; }

  std::uint8_t At(int x, int y) const {
    return Inside(x, y) ? pixels_[static_cast<std::size_t>(y) * width_ + x] : 0;
  }
  void Set(int x, int y, std::uint8_t index) {
    if (Inside(x, y)) pixels_[static_cast<std::size_t>(y) * width_ + x] = index;
  }
  void FillRect(int x, int y, int w, int h, std::uint8_t index) {
    for (int row = y; row < y + h; ++row)
      for (int column = x; column < x + w; ++column) Set(column, row, index);
  }
  void HorizontalLine(int x0, int x1, int y, std::uint8_t index) {
    FillRect(x0, y, x1 - x0 + 1, 1, index);
  }
  void VerticalLine(int x, int y0, int y1, std::uint8_t index) {
    FillRect(x, y0, 1, y1 - y0 + 1, index);
  }
  // Bresenham, with a square pen of the given thickness.
  void Line(int x0, int y0, int x1, int y1, std::uint8_t index, int thickness = 1) {
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int error = dx + dy;
    for (;;) {
      FillRect(x0 - (thickness - 1) / 2, y0 - (thickness - 1) / 2, thickness, thickness, index);
      if (x0 == x1 && y0 == y1) break;
      const int twice = 2 * error;
      if (twice >= dy) {
        error += dy;
        x0 += sx;
      }
      if (twice <= dx) {
        error += dx;
        y0 += sy;
      }
    }
  }
  // A disc, or with inner above 0 a ring. Pixel (x, y) has its centre at (x + 0.5, y + 0.5), so a
  // whole-numbered centre lies on a pixel corner.
  template <typename Paint>
  void Disc(double centreX, double centreY, double outer, double inner, Paint&& paint) {
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        const double ox = x + 0.5 - centreX, oy = y + 0.5 - centreY;
        const double distance = ox * ox + oy * oy;
        if (distance <= outer * outer && distance >= inner * inner) paint(x, y);
      }
    }
  }
  // Rows of hexadecimal digits, one a pixel; any other character leaves its pixel as it is.
  void Stamp(int x, int y, const std::vector<std::string_view>& rows) {
    for (std::size_t row = 0; row < rows.size(); ++row) {
      for (std::size_t column = 0; column < rows[row].size(); ++column) {
        const char digit = rows[row][column];
        const bool decimal = digit >= '0' && digit <= '9';
        if (!decimal && (digit < 'a' || digit > 'f')) continue;
        Set(x + static_cast<int>(column), y + static_cast<int>(row),
            static_cast<std::uint8_t>(decimal ? digit - '0' : digit - 'a' + 10));
      }
    }
  }

 private:
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  int width_;
  int height_;
  std::vector<std::uint8_t> pixels_;
};
