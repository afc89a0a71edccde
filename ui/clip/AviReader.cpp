// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/clip/AviReader.h"

#include <climits>
#include <cstdint>
#include <optional>
#include <vector>

#include "ui/clip/RiffChunkWalker.h"
#include "ui/clip/Rle8Decoder.h"

namespace {

using riff::Bytes;
using riff::Chunk;
using riff::ChunkWalker;
using riff::FourCc;
using riff::I32;
using riff::U16;
using riff::U32;

// Turns the bytes of an AVI file into a list of images. Read finds the header and frame lists in
// the outer RIFF chunk, takes the frame time and the first video stream's format from the headers,
// then gathers that stream's chunks as views into the input, so the input must outlive the call.
// The frames are decoded in file order onto one shared buffer of palette indices, because a frame
// may build on the one before, and each result is coloured through the palette. The first error
// ends the work and discards the clip.
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::size_t kMainHeaderSize = 56;
constexpr std::size_t kStreamHeaderSize = 48;  // without the frame rectangle, which some omit
constexpr std::size_t kBitmapHeaderSize = 40;

struct VideoFormat {
  // Stays -1 until a video stream is found; ReadHeaderList relies on this to take only the first
  // one.
  int stream = -1;
  std::uint32_t scale = 0;
  std::uint32_t rate = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;  // negative: top row first, for uncompressed frames
  std::uint32_t compression = 0;
  // Always 256 entries, so a pixel byte can index it unchecked; entries the file leaves out stay
  // black.
  std::vector<QRgb> palette = std::vector<QRgb>(256, qRgb(0, 0, 0));
};

AviError ReadBitmapFormat(Bytes strf, VideoFormat& format) {
  if (strf.size() < kBitmapHeaderSize) return AviError::BadHeader;
  const std::uint32_t headerSize = U32(strf, 0);
  // The header may state a size above 40 bytes. The palette starts after the stated size, which
  // therefore has to lie within the chunk.
  if (headerSize < kBitmapHeaderSize || headerSize > strf.size()) return AviError::BadHeader;
  format.width = I32(strf, 4);
  format.height = I32(strf, 8);
  if (U16(strf, 14) != 8) return AviError::UnsupportedFormat;
  format.compression = U32(strf, 16);
  if (format.compression != kBiRgb && format.compression != kBiRle8) {
    return AviError::UnsupportedFormat;
  }
  std::uint32_t colours = U32(strf, 32);
  // A count of zero stands for the full palette of an 8-bit image.
  if (colours == 0) colours = 256;
  if (colours > 256) return AviError::BadHeader;
  // Dividing the remaining bytes avoids an overflowing product. A 1064-byte chunk with a 40-byte
  // header leaves 1024 bytes, just enough for 256 colours.
  if ((strf.size() - headerSize) / 4 < colours) return AviError::Truncated;
  for (std::uint32_t i = 0; i < colours; ++i) {
    const std::size_t at = headerSize + 4 * i;
    // Each entry is stored as blue, green, red and an unused byte.
    format.palette[i] = qRgb(strf[at + 2], strf[at + 1], strf[at]);
  }
  return AviError::None;
}

// The first video stream of a 'strl' list; other streams only count.
AviError ReadStreamList(Bytes strl, int stream, VideoFormat& format) {
  ChunkWalker walker(strl);
  Chunk chunk;
  std::optional<Bytes> strh;
  std::optional<Bytes> strf;
  while (walker.Next(chunk)) {
    if (chunk.id == FourCc("strh") && !strh) strh = chunk.body;
    if (chunk.id == FourCc("strf") && !strf) strf = chunk.body;
  }
  if (walker.Failed()) return AviError::Truncated;
  if (!strh || strh->size() < kStreamHeaderSize) return AviError::BadHeader;
  // Not an error: format.stream keeps its -1, so the caller goes on to the next stream list.
  if (U32(*strh, 0) != FourCc("vids")) return AviError::None;
  if (!strf) return AviError::BadHeader;
  format.stream = stream;
  format.scale = U32(*strh, 20);
  format.rate = U32(*strh, 24);
  return ReadBitmapFormat(*strf, format);
}

struct Headers {
  std::uint32_t microSecondsPerFrame = 0;
  VideoFormat video;
};

AviError ReadHeaderList(Bytes hdrl, Headers& headers) {
  ChunkWalker walker(hdrl);
  Chunk chunk;
  bool haveMain = false;
  int stream = 0;
  while (walker.Next(chunk)) {
    if (chunk.id == FourCc("avih") && !haveMain) {
      if (chunk.body.size() < kMainHeaderSize) return AviError::BadHeader;
      headers.microSecondsPerFrame = U32(chunk.body, 0);
      haveMain = true;
    } else if (chunk.listType == FourCc("strl")) {
      if (headers.video.stream < 0) {
        if (const AviError error = ReadStreamList(chunk.body, stream, headers.video);
            error != AviError::None) {
          return error;
        }
      }
      // Streams of every kind are counted, because frame chunks carry the stream's position in
      // their names. With audio first and video second, the video is stream 1 and its chunks are
      // '01dc' or '01db'.
      ++stream;
    }
  }
  if (walker.Failed()) return AviError::Truncated;
  if (!haveMain) return AviError::BadHeader;
  // A chunk name has room for two digits, so a stream number above 99 cannot be matched.
  if (headers.video.stream < 0 || headers.video.stream > 99) return AviError::NoVideoStream;
  return AviError::None;
}

// Video chunks of the stream are 'NNdc' (compressed) or 'NNdb' (uncompressed), also inside
// 'rec ' lists.
AviError CollectFrames(Bytes movi, int stream, bool inRecord, std::vector<Bytes>& frames) {
  const auto digit = [](int value) { return static_cast<std::uint32_t>('0' + value); };
  // The first character sits in the low byte: stream 1 gives '0' | '1' << 8, which is 0x3130.
  const std::uint32_t prefix = digit(stream / 10) | digit(stream % 10) << 8;
  ChunkWalker walker(movi);
  Chunk chunk;
  while (walker.Next(chunk)) {
    // Only one level of 'rec ' is entered, which bounds the recursion. A list nested deeper fails
    // the name test below and is skipped.
    if (chunk.listType == FourCc("rec ") && !inRecord) {
      if (const AviError error = CollectFrames(chunk.body, stream, true, frames);
          error != AviError::None) {
        return error;
      }
      continue;
    }
    const std::uint32_t kind = chunk.id >> 16;
    if ((chunk.id & 0xFFFF) != prefix || (kind != ('d' | 'c' << 8) && kind != ('d' | 'b' << 8))) {
      continue;
    }
    // Tested before the push, so exactly kMaxFrames frames pass and one more fails.
    if (frames.size() >= static_cast<std::size_t>(AviReader::kMaxFrames)) {
      return AviError::TooManyFrames;
    }
    frames.push_back(chunk.body);
  }
  return walker.Failed() ? AviError::Truncated : AviError::None;
}

// Prefers the main header's frame time and falls back on the stream's scale and rate. Returns
// nothing when neither gives a value from 1 to INT_MAX.
std::optional<int> FrameMicroseconds(const Headers& headers) {
  if (headers.microSecondsPerFrame > 0 && headers.microSecondsPerFrame <= INT_MAX) {
    return static_cast<int>(headers.microSecondsPerFrame);
  }
  const VideoFormat& video = headers.video;
  if (video.scale > 0 && video.rate > 0) {
    // Scale 1 and rate 10 give 100,000 microseconds. The product needs 64 bits, as a large scale
    // would overflow 32.
    const std::uint64_t micro = std::uint64_t{video.scale} * 1'000'000 / video.rate;
    if (micro > 0 && micro <= INT_MAX) return static_cast<int>(micro);
  }
  return std::nullopt;
}

// Draws one frame's data onto the index buffer, which holds the previous frame.
bool DecodeFrame(Bytes data, const VideoFormat& video, int width, int height,
                 std::vector<std::uint8_t>& pixels) {
  if (data.empty()) return true;  // a dropped frame repeats the one before
  if (video.compression == kBiRle8) return DecodeRle8(data, width, height, pixels);
  // Uncompressed rows are padded to a multiple of four bytes: a width of 5 takes 8.
  const std::size_t stride = (static_cast<std::size_t>(width) + 3) & ~std::size_t{3};
  // Read has already ensured a positive width, so stride is not zero. Surplus data after the last
  // row is ignored.
  if (data.size() / stride < static_cast<std::size_t>(height)) return false;
  for (int row = 0; row < height; ++row) {
    // A positive height means the bottom row comes first: with height 3, row 0 of the data goes to
    // row 2 of the buffer.
    const int target = video.height < 0 ? row : height - 1 - row;
    std::copy_n(data.data() + row * stride, width,
                pixels.data() + static_cast<std::size_t>(target) * width);
  }
  return true;
}

}  // namespace

AviReadResult AviReader::Read(QByteArrayView bytes, AviTransparency transparency) {
  AviReadResult result;
  const Bytes data(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                   static_cast<std::size_t>(bytes.size()));
  // Clears the clip as well, so a failure halfway through hands out no frames already decoded.
  const auto fail = [&result](AviError error) {
    result.error = error;
    result.clip = {};
    return result;
  };

  ChunkWalker top(data);
  Chunk riff;
  if (!top.Next(riff)) {
    // Next fails the same way on foreign data and on a cut-off file; the first four bytes tell
    // them apart.
    const bool startsLikeRiff = data.size() >= 4 && U32(data, 0) == FourCc("RIFF");
    return fail(startsLikeRiff ? AviError::Truncated : AviError::NotAvi);
  }
  if (riff.id != FourCc("RIFF") || riff.listType != FourCc("AVI ")) return fail(AviError::NotAvi);

  ChunkWalker walker(riff.body);
  Chunk chunk;
  std::optional<Bytes> hdrl;
  std::optional<Bytes> movi;
  while (walker.Next(chunk)) {
    if (chunk.listType == FourCc("hdrl") && !hdrl) hdrl = chunk.body;
    if (chunk.listType == FourCc("movi") && !movi) movi = chunk.body;
  }
  // Next returns false both at the end and on damage, so the loop's end alone does not prove the
  // file whole.
  if (walker.Failed()) return fail(AviError::Truncated);
  if (!hdrl) return fail(AviError::BadHeader);

  Headers headers;
  if (const AviError error = ReadHeaderList(*hdrl, headers); error != AviError::None) {
    return fail(error);
  }
  const VideoFormat& video = headers.video;
  // These bounds come before the negation below, which would overflow for the smallest 32-bit
  // height. Top-down order is accepted only for uncompressed frames.
  if (video.width <= 0 || video.width > kMaxSide || video.height == 0 || video.height < -kMaxSide ||
      video.height > kMaxSide || (video.height < 0 && video.compression == kBiRle8)) {
    return fail(AviError::BadDimensions);
  }
  const int width = video.width;
  const int height = video.height < 0 ? -video.height : video.height;
  const std::optional<int> frameMicroseconds = FrameMicroseconds(headers);
  if (!frameMicroseconds) return fail(AviError::NoFrameRate);

  std::vector<Bytes> frames;
  if (!movi) return fail(AviError::NoFrames);
  if (const AviError error = CollectFrames(*movi, video.stream, false, frames);
      error != AviError::None) {
    return fail(error);
  }
  if (frames.empty()) return fail(AviError::NoFrames);
  // Checked before any pixel memory is allocated. At 320 x 240, 873 frames fit within 67,108,864
  // pixels and 874 do not.
  if (static_cast<long long>(frames.size()) * width * height > kMaxTotalPixels) {
    return fail(AviError::TooLarge);
  }

  // Starts at index 0, the value kept by pixels that no frame has drawn yet.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height, 0);
  std::vector<QRgb> colours;
  result.clip.frames.reserve(frames.size());
  for (const Bytes frame : frames) {
    if (!DecodeFrame(frame, video, width, height, pixels)) return fail(AviError::BadFrame);
    // Built once, after the first frame is decoded, because the key is that frame's top-left
    // pixel. Later frames reuse the table even if their own corner differs.
    if (colours.empty()) {
      // The see-through colour is a colour, not an index: a palette may hold it twice.
      const QRgb key = video.palette[pixels[0]];
      for (const QRgb colour : video.palette) {
        const bool clear = transparency == AviTransparency::FirstPixel && colour == key;
        // Zero is fully transparent, while the palette's colours are opaque.
        colours.push_back(clear ? 0 : colour);
      }
    }
    QImage image(width, height, QImage::Format_ARGB32);
    if (image.isNull()) return fail(AviError::TooLarge);
    for (int y = 0; y < height; ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      const std::uint8_t* source = pixels.data() + static_cast<std::size_t>(y) * width;
      for (int x = 0; x < width; ++x) line[x] = colours[source[x]];
    }
    result.clip.frames.push_back(std::move(image));
  }
  result.clip.width = width;
  result.clip.height = height;
  result.clip.frameMicroseconds = *frameMicroseconds;
  return result;
}

const char* AviReader::ErrorText(AviError error) {
  switch (error) {
    case AviError::None:
      return "no error";
    case AviError::NotAvi:
      return "not an AVI file";
    case AviError::Truncated:
      return "a chunk reaches past the end of the data";
    case AviError::BadHeader:
      return "a header is missing or too short";
    case AviError::NoVideoStream:
      return "no video stream";
    case AviError::UnsupportedFormat:
      return "frames are neither 8-bit RLE8 nor 8-bit uncompressed";
    case AviError::BadDimensions:
      return "frame size out of range";
    case AviError::NoFrameRate:
      return "no frame rate";
    case AviError::NoFrames:
      return "no frames";
    case AviError::TooManyFrames:
      return "too many frames";
    case AviError::TooLarge:
      return "frames too large to decode";
    case AviError::BadFrame:
      return "a frame's data ends early";
  }
  return "unknown error";
}
