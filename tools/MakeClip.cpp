// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the search animation, a magnifying glass sweeping over a row of servers while packets run
// along the network beneath them, and writes it as an RLE8 AVI clip: 29 frames of 80 by 50
// pixels, 166,666 microseconds each, one loop. Optionally writes all frames side by side as a
// PNG, to look at.
//
//   tollvane_make_clip OUTPUT.avi [PREVIEW.png]

#include <QString>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>

#include "tools/Artwork.h"
#include "tools/AviWriter.h"

namespace {

using namespace artwork;

constexpr int kWidth = 80;
constexpr int kHeight = 50;
constexpr int kFrames = 29;
constexpr std::uint32_t kFrameMicroseconds = 166'666;

// The control in the dialog can be narrower than the clip and shows its middle, so the picture
// keeps to the columns between these two.
constexpr int kLeft = 10;
constexpr int kRight = 69;
constexpr int kServerLefts[] = {13, 33, 53};
constexpr int kServerWidth = 14;
constexpr int kServerTop = 12;
constexpr int kServerHeight = 26;
constexpr int kNetworkY = 43;

IndexedCanvas Frame(int frame) {
  const double phase = 2 * std::numbers::pi * frame / kFrames;  // one full turn a loop
  const double lensX = 40 + 17 * std::sin(phase);
  const double lensY = 22 + 2.5 * std::sin(2 * phase);

  IndexedCanvas canvas(kWidth, kHeight, kBackground);
  canvas.HorizontalLine(kLeft, kRight, kNetworkY, kSteelDark);
  canvas.HorizontalLine(kLeft, kRight, kNetworkY + 1, kOutline);
  const int packet = kLeft + (frame * (kRight - kLeft + 1) / kFrames);
  canvas.FillRect(packet, kNetworkY - 1, 3, 2, kLedGreen);
  canvas.FillRect((packet - kLeft + 30) % (kRight - kLeft + 1) + kLeft, kNetworkY - 1, 3, 2,
                  kWhite);

  for (int index = 0; index < 3; ++index) {
    const int left = kServerLefts[index];
    const int middle = left + kServerWidth / 2;
    canvas.FillRect(middle - 1, kServerTop + kServerHeight, 2,
                    kNetworkY - kServerTop - kServerHeight, kSteelDark);
    DrawServer(canvas, left, kServerTop, kServerWidth, kServerHeight, 3, 2, 2);
    // Disk lights flicker out of step; the amber one answers when the glass looks at its server.
    const bool busy = ((frame + 5 * index) * 7 % 11) < 6;
    canvas.FillRect(left + 3, kServerTop + kServerHeight - 5, 2, 2, busy ? kLedGreen : kSteelDark);
    const bool found = std::abs(lensX - middle) < 4.5;
    canvas.FillRect(left + 6, kServerTop + kServerHeight - 5, 2, 2, found ? kLedAmber : kSteelDark);
  }
  DrawMagnifier(canvas, lensX, lensY, 10.5, 2.5, 6, 1.6);
  return canvas;
}

bool WriteFile(const char* path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (out) return true;
  std::fprintf(stderr, "cannot write %s\n", path);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s OUTPUT.avi [PREVIEW.png]\n", argv[0]);
    return 2;
  }
  avi::Clip clip;
  clip.width = kWidth;
  clip.height = kHeight;
  clip.frameMicroseconds = kFrameMicroseconds;
  clip.palette.assign(std::begin(kPalette), std::end(kPalette));
  for (QRgb& colour : clip.palette) colour &= 0xFFFFFF;
  IndexedCanvas strip(kWidth * kFrames, kHeight, kBackground);
  for (int frame = 0; frame < kFrames; ++frame) {
    const IndexedCanvas canvas = Frame(frame);
    clip.frames.push_back(canvas.Pixels());
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) strip.Set(frame * kWidth + x, y, canvas.At(x, y));
    }
  }
  if (!WriteFile(argv[1], avi::Write(clip))) return 1;
  if (argc == 3 &&
      !ToImage(strip, Backdrop::Painted).save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
