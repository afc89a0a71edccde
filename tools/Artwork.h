// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QImage>
#include <QList>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "tools/IndexedCanvas.h"

// The shared look of the icon and the clip: one 16-colour palette, the server tower and the
// magnifying glass.
namespace artwork {

enum Colour : std::uint8_t {
  kBackground,
  kOutline,
  kSteelDark,
  kSteel,
  kSteelLight,
  kShine,
  kLedGreen,
  kLedAmber,
  kRim,
  kBlue,
  kGlass,
  kGlassShine,
  kHandleDark,
  kHandle,
  kSlot,
  kWhite,
};

// Entry 0 is the background: see-through in the icon, a plain grey in the clip, whose first
// pixel makes it see-through there.
constexpr QRgb kPalette[16] = {
    0xfff0f0f0, 0xff1b2330, 0xff4a5567, 0xff7d8a9e, 0xffb7c1cf, 0xffeef2f7, 0xff2fbf4f, 0xfff2a516,
    0xff0f4c81, 0xff3d8fd6, 0xff9fd3ff, 0xffdff2ff, 0xff5a3318, 0xffa8662e, 0xff2a3a52, 0xffffffff,
};

// An outlined box lit from the upper left, with drive bays from the top down.
inline void DrawServer(IndexedCanvas& canvas, int x, int y, int w, int h, int bays, int bayHeight,
                       int bayGap) {
  canvas.FillRect(x, y, w, h, kOutline);
  canvas.FillRect(x + 1, y + 1, w - 2, h - 2, kSteel);
  canvas.VerticalLine(x + 1, y + 1, y + h - 2, kSteelLight);
  canvas.HorizontalLine(x + 1, x + w - 2, y + 1, kSteelLight);
  canvas.VerticalLine(x + w - 2, y + 2, y + h - 2, kSteelDark);
  canvas.HorizontalLine(x + 2, x + w - 2, y + h - 2, kSteelDark);
  for (int bay = 0; bay < bays; ++bay) {
    const int top = y + 3 + bay * (bayHeight + bayGap);
    canvas.FillRect(x + 3, top, w - 6, bayHeight, kSlot);
    if (bayHeight > 1) canvas.HorizontalLine(x + 3, x + w - 4, top + bayHeight - 1, kSteelDark);
  }
}

// What a colour looks like through the blue glass.
inline std::uint8_t ThroughGlass(std::uint8_t colour) {
  switch (colour) {
    case kOutline:
    case kSteelDark:
    case kSlot:
    case kRim:
      return kBlue;
    case kSteel:
    case kSteelLight:
    case kShine:
    case kWhite:
      return kGlassShine;
    case kLedGreen:
    case kLedAmber:
      return colour;
    default:
      return kGlass;
  }
}

// The lens shows what lies behind it, enlarged `zoom` times, through blue glass; the handle
// leaves it down to the right.
inline void DrawMagnifier(IndexedCanvas& canvas, double cx, double cy, double outer, double rim,
                          int handleLength, double zoom) {
  const IndexedCanvas behind = canvas;
  const int hx = static_cast<int>(std::lround(cx + outer * 0.62));
  const int hy = static_cast<int>(std::lround(cy + outer * 0.62));
  canvas.Line(hx, hy, hx + handleLength, hy + handleLength, kHandleDark, 4);
  canvas.Line(hx, hy, hx + handleLength - 1, hy + handleLength - 1, kHandle, 2);
  canvas.Disc(cx, cy, outer, 0, [&](int x, int y) { canvas.Set(x, y, kOutline); });
  canvas.Disc(cx, cy, outer - 1, 0, [&](int x, int y) { canvas.Set(x, y, kRim); });
  const double glass = outer - rim;
  canvas.Disc(cx, cy, glass, 0, [&](int x, int y) {
    const double sx = cx + (x + 0.5 - cx) / zoom, sy = cy + (y + 0.5 - cy) / zoom;
    canvas.Set(x, y,
               ThroughGlass(
                   behind.At(static_cast<int>(std::floor(sx)), static_cast<int>(std::floor(sy)))));
  });
  canvas.Disc(cx - glass * 0.2, cy - glass * 0.2, glass * 0.68, glass * 0.42, [&](int x, int y) {
    if (x + 0.5 - cx < -0.5 && y + 0.5 - cy < -0.5) canvas.Set(x, y, kWhite);
  });
}

enum class Backdrop { SeeThrough, Painted };

inline QImage ToImage(const IndexedCanvas& canvas, Backdrop backdrop) {
  QImage image(canvas.Width(), canvas.Height(), QImage::Format_Indexed8);
  QList<QRgb> colours(std::begin(kPalette), std::end(kPalette));
  if (backdrop == Backdrop::SeeThrough) colours[kBackground] = 0;
  image.setColorTable(colours);
  for (int y = 0; y < canvas.Height(); ++y) {
    for (int x = 0; x < canvas.Width(); ++x) image.setPixel(x, y, canvas.At(x, y));
  }
  return image;
}

}  // namespace artwork
