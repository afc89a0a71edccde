// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstddef>
#include <cstdint>

#include "ui/clip/AviReader.h"

// Any bytes as the animation clip: an error value or frames of the size the header claims,
// within the reader's bounds, never a read outside the data.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  for (AviTransparency transparency : {AviTransparency::Opaque, AviTransparency::FirstPixel}) {
    const AviReadResult result = AviReader::Read(bytes, transparency);
    if (!result.Ok()) {
      if (AviReader::ErrorText(result.error) == nullptr) __builtin_trap();
      continue;
    }
    const AviClip& clip = result.clip;
    if (clip.width <= 0 || clip.height <= 0 || clip.width > AviReader::kMaxSide ||
        clip.height > AviReader::kMaxSide || clip.frames.empty() ||
        clip.frames.size() > static_cast<size_t>(AviReader::kMaxFrames))
      __builtin_trap();
    for (const QImage& frame : clip.frames)
      if (frame.width() != clip.width || frame.height() != clip.height) __builtin_trap();
  }
  return 0;
}
