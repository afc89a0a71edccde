// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "tools/Rle8Encoder.h"

// Writes a silent clip of 8-bit frames as an AVI file: one video stream, every frame an
// RLE8-compressed key frame, a 256-entry palette and an index. Only what our own reader and the
// usual players need; no audio, no OpenDML extensions.
namespace avi {

struct Clip {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t frameMicroseconds = 0;
  std::vector<std::uint32_t> palette;             // 0xRRGGBB, at most 256; the rest is black
  std::vector<std::vector<std::uint8_t>> frames;  // width * height indices each, top row first
};

// The fields of the headers that describe the frames; tests change them to build damaged files.
struct Format {
  std::uint32_t width = 0;
  std::uint32_t height = 0;  // as stored: positive for bottom-up rows
  std::uint32_t frameMicroseconds = 0;
  std::uint32_t compression = 1;  // BI_RLE8; 0 for uncompressed rows
  std::vector<std::uint32_t> palette;
};

class Bytes {
 public:
  void U16(std::uint32_t value) {
    data.push_back(static_cast<std::uint8_t>(value));
    data.push_back(static_cast<std::uint8_t>(value >> 8));
  }
  void U32(std::uint32_t value) {
    U16(value & 0xFFFF);
    U16(value >> 16);
  }
  void FourCc(std::string_view code) { data.insert(data.end(), code.begin(), code.begin() + 4); }
  // Starts a chunk (or, with a list type, a list) and returns where its size goes.
  std::size_t Begin(std::string_view code, std::string_view listType = {}) {
    FourCc(code);
    const std::size_t at = data.size();
    U32(0);
    if (!listType.empty()) FourCc(listType);
    return at;
  }
  void End(std::size_t sizeAt) {
    const auto size = static_cast<std::uint32_t>(data.size() - sizeAt - 4);
    for (int i = 0; i < 4; ++i) data[sizeAt + i] = static_cast<std::uint8_t>(size >> (8 * i));
    if (size % 2 != 0) data.push_back(0);  // chunks start on even offsets
  }

  std::vector<std::uint8_t> data;
};

// Each entry of `encoded` becomes one frame chunk as it stands.
inline std::vector<std::uint8_t> WriteEncoded(
    const Format& clip, const std::vector<std::vector<std::uint8_t>>& encoded) {
  std::uint32_t largest = 0;
  for (const auto& frame : encoded) {
    largest = std::max(largest, static_cast<std::uint32_t>(frame.size()));
  }
  const auto count = static_cast<std::uint32_t>(encoded.size());
  const std::uint32_t perSecond = 1'000'000;

  Bytes out;
  const std::size_t riff = out.Begin("RIFF", "AVI ");
  const std::size_t hdrl = out.Begin("LIST", "hdrl");

  const std::size_t avih = out.Begin("avih");
  out.U32(clip.frameMicroseconds);
  out.U32(clip.frameMicroseconds ? largest * (perSecond / clip.frameMicroseconds + 1) : 0);
  out.U32(0);     // padding granularity
  out.U32(0x10);  // has an index
  out.U32(count);
  out.U32(0);  // initial frames
  out.U32(1);  // streams
  out.U32(largest);
  out.U32(clip.width);
  out.U32(clip.height);
  for (int i = 0; i < 4; ++i) out.U32(0);
  out.End(avih);

  const std::size_t strl = out.Begin("LIST", "strl");
  const std::size_t strh = out.Begin("strh");
  out.FourCc("vids");
  out.FourCc("RLE ");
  out.U32(0);                       // flags
  out.U16(0);                       // priority
  out.U16(0);                       // language
  out.U32(0);                       // initial frames
  out.U32(clip.frameMicroseconds);  // scale / rate is the frame's length in seconds
  out.U32(perSecond);
  out.U32(0);  // start
  out.U32(count);
  out.U32(largest);
  out.U32(0xFFFFFFFF);  // default quality
  out.U32(0);           // sample size: varies
  out.U16(0);
  out.U16(0);
  out.U16(clip.width);
  out.U16(clip.height);
  out.End(strh);

  const std::size_t strf = out.Begin("strf");
  out.U32(40);
  out.U32(clip.width);
  out.U32(clip.height);  // positive: bottom-up rows
  out.U16(1);            // planes
  out.U16(8);            // bits per pixel
  out.U32(clip.compression);
  out.U32(clip.width * clip.height);
  out.U32(0);
  out.U32(0);
  out.U32(256);
  out.U32(static_cast<std::uint32_t>(std::min<std::size_t>(clip.palette.size(), 256)));
  for (std::size_t i = 0; i < 256; ++i) {
    const std::uint32_t rgb = i < clip.palette.size() ? clip.palette[i] : 0;
    out.data.push_back(static_cast<std::uint8_t>(rgb));        // blue
    out.data.push_back(static_cast<std::uint8_t>(rgb >> 8));   // green
    out.data.push_back(static_cast<std::uint8_t>(rgb >> 16));  // red
    out.data.push_back(0);
  }
  out.End(strf);
  out.End(strl);
  out.End(hdrl);

  const std::size_t movi = out.Begin("LIST", "movi");
  const std::size_t moviType = movi + 4;  // index offsets count from the list's 'movi' type
  std::vector<std::uint32_t> offsets;
  for (const auto& frame : encoded) {
    offsets.push_back(static_cast<std::uint32_t>(out.data.size() - moviType));
    const std::size_t chunk = out.Begin("00dc");
    out.data.insert(out.data.end(), frame.begin(), frame.end());
    out.End(chunk);
  }
  out.End(movi);

  const std::size_t idx1 = out.Begin("idx1");
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    out.FourCc("00dc");
    out.U32(0x10);  // key frame
    out.U32(offsets[i]);
    out.U32(static_cast<std::uint32_t>(encoded[i].size()));
  }
  out.End(idx1);
  out.End(riff);
  return std::move(out.data);
}

inline std::vector<std::uint8_t> Write(const Clip& clip) {
  std::vector<std::vector<std::uint8_t>> encoded;
  for (const auto& frame : clip.frames)
    encoded.push_back(rle8::Encode(frame, clip.width, clip.height));
  return WriteEncoded({clip.width, clip.height, clip.frameMicroseconds, 1, clip.palette}, encoded);
}

}  // namespace avi
