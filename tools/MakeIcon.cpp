// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the program icon, a file server under a magnifying glass, at 16 and 32 pixels in 16
// colours, and writes them as indexed PNG files.
//
//   tollvane_make_icon OUTPUT_DIRECTORY   (writes icon128-16.png and icon128-32.png)

#include <QImage>
#include <QString>
#include <cstdio>

#include "tools/Artwork.h"

namespace {

using namespace artwork;

IndexedCanvas Icon32() {
  IndexedCanvas canvas(32, 32, kBackground);
  DrawServer(canvas, 2, 1, 16, 29, 4, 2, 2);
  canvas.HorizontalLine(5, 6, 25, kLedGreen);
  canvas.HorizontalLine(9, 10, 25, kLedAmber);
  DrawMagnifier(canvas, 19.5, 17.5, 8.6, 2.6, 6, 1.0);
  return canvas;
}

// At 16 pixels shapes are placed by hand: a drawn circle this small comes out lumpy. Each digit is
// an entry of the palette; '.' leaves the background.
IndexedCanvas Icon16() {
  IndexedCanvas canvas(16, 16, kBackground);
  canvas.Stamp(0, 0,
               {
                   ".11111111.......",
                   ".14444421.......",
                   ".14333321.......",
                   ".14eeee21.......",
                   ".14333321.......",
                   ".14eeee218888...",
                   ".14333328aaaa8..",
                   ".14eeee8abbaaa8.",
                   ".1433338abaaaa8.",
                   ".1433338aaaaaa8.",
                   ".1433338aaaaaa8.",
                   ".14333328aaaa8..",
                   ".146373218888dc.",
                   ".14333321....cdc",
                   ".12222221.....cd",
                   ".11111111......c",
               });
  return canvas;
}

bool Save(const IndexedCanvas& canvas, const QString& path) {
  if (ToImage(canvas, Backdrop::SeeThrough).save(path, "PNG")) return true;
  std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIRECTORY\n", argv[0]);
    return 2;
  }
  const QString directory = QString::fromLocal8Bit(argv[1]);
  const bool written = Save(Icon16(), directory + "/icon128-16.png") &&
                       Save(Icon32(), directory + "/icon128-32.png");
  return written ? 0 : 1;
}
