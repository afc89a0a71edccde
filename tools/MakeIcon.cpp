// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the program icon, a file server under a magnifying glass: the dialog's own icon at 16 and
// 32 pixels in 16 colours (indexed PNG files), and the desktop's icon as SVG with the PNG sizes
// that desktops ask for, each rendered from that SVG file.
//
//   tollvane_make_icon OUTPUT_DIRECTORY
//   (writes icon128-16.png, icon128-32.png, tollvane.svg and tollvane-SIZE.png)

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>
#include <cstdio>

#include "tools/Artwork.h"
#include "tools/ScalableIcon.h"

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

constexpr int kDesktopSizes[] = {16, 24, 32, 48, 64, 128, 256};

bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size())
    return true;
  std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  return false;
}

// Renders the SVG file as it was written, so that the PNG files are what a desktop that scales
// the SVG itself would show.
bool RenderDesktopIcons(const QString& directory) {
  const QString source = directory + "/tollvane.svg";
  QSvgRenderer renderer(source);
  if (!renderer.isValid()) {
    std::fprintf(stderr, "cannot read %s as SVG\n", qPrintable(source));
    return false;
  }
  for (const int size : kDesktopSizes) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    const QString path = directory + QStringLiteral("/tollvane-%1.png").arg(size);
    if (!image.convertToFormat(QImage::Format_ARGB32).save(path, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIRECTORY\n", argv[0]);
    return 2;
  }
  const QString directory = QString::fromLocal8Bit(argv[1]);
  const bool written = Save(Icon16(), directory + "/icon128-16.png") &&
                       Save(Icon32(), directory + "/icon128-32.png") &&
                       WriteFile(directory + "/tollvane.svg", ScalableIcon()) &&
                       RenderDesktopIcons(directory);
  return written ? 0 : 1;
}
