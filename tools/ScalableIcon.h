// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>

#include "tools/Artwork.h"

// The program icon as SVG, for desktops that scale icons (menus, docks, software centres): the
// 32-pixel icon's server and magnifying glass, shape for shape, on a 32-unit grid and in the same
// palette, so that its renderings at 32, 64, 128 and 256 pixels fall on whole pixels. The lens is
// tinted glass laid over the server rather than the bitmap's recoloured copy, which needs no
// clipping. It does not replace the 16-colour bitmaps that the dialog itself shows.
namespace artwork {

inline QString Hex(Colour colour) {
  return QStringLiteral("#%1").arg(kPalette[colour] & 0xffffff, 6, 16, QLatin1Char('0'));
}

inline QString Box(double x, double y, double w, double h, Colour colour) {
  return QStringLiteral("  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\"/>\n")
      .arg(x)
      .arg(y)
      .arg(w)
      .arg(h)
      .arg(Hex(colour));
}

// The same server as DrawServer(canvas, 2, 1, 16, 29, 4, 2, 2), with the two lights.
inline QString ServerShapes() {
  const int x = 2, y = 1, w = 16, h = 29;
  QString shapes;
  shapes += Box(x, y, w, h, kOutline);
  shapes += Box(x + 1, y + 1, w - 2, h - 2, kSteel);
  shapes += Box(x + 1, y + 1, 1, h - 2, kSteelLight);
  shapes += Box(x + 1, y + 1, w - 2, 1, kSteelLight);
  shapes += Box(x + w - 2, y + 2, 1, h - 3, kSteelDark);
  shapes += Box(x + 2, y + h - 2, w - 3, 1, kSteelDark);
  for (int bay = 0; bay < 4; ++bay) {
    const int top = y + 3 + bay * 4;
    shapes += Box(x + 3, top, w - 6, 2, kSlot);
    shapes += Box(x + 3, top + 1, w - 6, 1, kSteelDark);
  }
  shapes += Box(5, 25, 2, 1, kLedGreen);
  shapes += Box(9, 25, 2, 1, kLedAmber);
  return shapes;
}

// The same glass as DrawMagnifier(canvas, 19.5, 17.5, 8.6, 2.6, 6, 1.0).
inline QString MagnifierShapes() {
  const double cx = 19.5, cy = 17.5, outer = 8.6, rim = 2.6, glass = outer - rim;
  QString shapes;
  shapes += QStringLiteral(
                "  <path d=\"M 25.5 23.5 L 31.5 29.5\" stroke=\"%1\" stroke-width=\"4\" "
                "stroke-linecap=\"square\"/>\n"
                "  <path d=\"M 25.5 23.5 L 30.5 28.5\" stroke=\"%2\" stroke-width=\"2\" "
                "stroke-linecap=\"square\"/>\n")
                .arg(Hex(kHandleDark), Hex(kHandle));
  // Outline and rim are rings, so that the server shows through the glass inside them.
  const QString ring = QStringLiteral(
      "  <circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"none\" stroke=\"%4\" stroke-width=\"%5\"/>\n");
  shapes += ring.arg(cx).arg(cy).arg(outer - 0.5).arg(Hex(kOutline)).arg(1);
  shapes += ring.arg(cx).arg(cy).arg(glass + (rim - 1) / 2).arg(Hex(kRim)).arg(rim - 1);
  shapes += QStringLiteral(
                "  <circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"%4\" fill-opacity=\"0.7\"/>\n")
                .arg(cx)
                .arg(cy)
                .arg(glass)
                .arg(Hex(kGlass));
  // The bitmap's shine: the upper left quarter of a ring around a point up and left of the
  // centre.
  const double sx = cx - glass * 0.2, sy = cy - glass * 0.2;
  const double middle = glass * (0.68 + 0.42) / 2, width = glass * (0.68 - 0.42);
  shapes += QStringLiteral(
                "  <path d=\"M %1 %2 A %3 %3 0 0 1 %4 %5\" fill=\"none\" stroke=\"%6\" "
                "stroke-width=\"%7\"/>\n")
                .arg(sx - middle)
                .arg(sy)
                .arg(middle)
                .arg(sx)
                .arg(sy - middle)
                .arg(Hex(kWhite))
                .arg(width);
  return shapes;
}

inline QByteArray ScalableIcon() {
  QString svg = QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!-- SPDX-License-Identifier: GPL-3.0-or-later -->\n"
      "<!-- Drawn by tools/MakeIcon.cpp: edit that, not this file. -->\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" "
      "viewBox=\"0 0 32 32\">\n"
      "  <title>Tollvane</title>\n");
  svg += ServerShapes();
  svg += MagnifierShapes();
  svg += QStringLiteral("</svg>\n");
  return svg.toUtf8();
}

}  // namespace artwork
