// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArrayView>
#include <QImage>
#include <vector>

// Reads a silent AVI clip from memory: the first video stream, 8-bit frames that are either
// BI_RLE8-compressed or uncompressed, with their palette. Every size in the file is checked against
// the data, and the frame size, frame count and total pixel count are bounded, so a damaged or
// hostile file gives an error value and never a read outside the data or a huge allocation.
// Audio, palette changes within the clip and OpenDML extensions are not supported.

enum class AviError {
  None,
  NotAvi,     // not a RIFF 'AVI ' file
  Truncated,  // a chunk reaches past the data that holds it
  BadHeader,  // a main, stream or format header is missing or too short
  NoVideoStream,
  UnsupportedFormat,  // not 8 bits a pixel, or neither RLE8 nor uncompressed
  BadDimensions,      // frame size zero, negative or beyond the limit
  NoFrameRate,
  NoFrames,
  TooManyFrames,
  TooLarge,  // the decoded frames would exceed the memory budget
  BadFrame,  // a frame's data ends before its pixels do
};

enum class AviTransparency {
  Opaque,
  // The colour of the top-left pixel of the first frame, as shown, becomes see-through in every
  // frame.
  FirstPixel,
};

struct AviClip {
  int width = 0;
  int height = 0;
  int frameMicroseconds = 0;
  std::vector<QImage> frames;  // Format_ARGB32, top row first
};

struct AviReadResult {
  AviError error = AviError::None;
  AviClip clip;
  bool Ok() const { return error == AviError::None; }
};

class AviReader {
 public:
  static constexpr int kMaxSide = 4096;
  static constexpr int kMaxFrames = 10'000;
  static constexpr long long kMaxTotalPixels = 64LL * 1024 * 1024;

  static AviReadResult Read(QByteArrayView data, AviTransparency transparency);
  static const char* ErrorText(AviError error);
};
