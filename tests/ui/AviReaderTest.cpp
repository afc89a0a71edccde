// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QFile>
#include <cstring>
#include <functional>
#include <string>

#include "tools/AviWriter.h"
#include "ui/clip/AviReader.h"
#include "ui/clip/ProgramResources.h"
#include "ui/clip/Rle8Decoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies nothing, so the bytes must outlive the view. A temporary file passed here lasts just to
// the end of its statement, and the tests read the frames after that, so a read result must hold
// its own pixels.
QByteArrayView View(const Bytes& bytes) {
  return QByteArrayView(reinterpret_cast<const char*>(bytes.data()),
                        static_cast<qsizetype>(bytes.size()));
}

// Where a four-character code first occurs, so that a test can damage the field behind it.
std::size_t Find(const Bytes& bytes, const char* code) {
  // Adding four on the left avoids subtracting from the size, which is unsigned and would wrap for
  // a file of under four bytes.
  for (std::size_t at = 0; at + 4 <= bytes.size(); ++at) {
    if (std::memcmp(bytes.data() + at, code, 4) == 0) return at;
  }
  ADD_FAILURE() << "no " << code << " in the file";
  return 0;
}

void PutU32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  // Stores the low byte first, as RIFF files do: 100000 is 0x000186A0 and becomes A0 86 01 00.
  // Access through at() throws if the field would run past the end.
  for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

// Entries 0 and 4 hold the same colour on purpose, so that a test can tell transparency by colour
// from transparency by index.
const std::vector<std::uint32_t> kPalette = {0xF0F0F0, 0x102030, 0xFF0000, 0x00FF00, 0xF0F0F0};

// A 4 by 3 clip of three frames whose first pixel is index 0.
avi::Clip SmallClip() {
  avi::Clip clip;
  clip.width = 4;
  clip.height = 3;
  clip.frameMicroseconds = 100'000;
  clip.palette = kPalette;
  // One palette index for each pixel, top row first. Each frame begins with index 0, so the
  // see-through colour is the same whichever frame it is taken from.
  clip.frames = {{0, 1, 1, 1, 2, 2, 3, 3, 1, 2, 3, 4},
                 {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2},
                 {0, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}};
  return clip;
}

std::vector<QRgb> Colours(const Bytes& indices) {
  std::vector<QRgb> colours;
  // Gives the colours full opacity, to match what an opaque read returns; an index outside the
  // five entries throws.
  for (const std::uint8_t index : indices) colours.push_back(0xFF000000 | kPalette.at(index));
  return colours;
}

std::vector<QRgb> Colours(const QImage& image) {
  std::vector<QRgb> colours;
  // Goes row by row from the top, the same order as the index lists, so the two overloads can be
  // compared directly.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) colours.push_back(image.pixel(x, y));
  return colours;
}

// The replacement has the same length, so no size or offset in the file changes.
void ReplaceAll(Bytes& bytes, const char* code, const char* replacement) {
  for (std::size_t at = 0; at + 4 <= bytes.size(); ++at) {
    if (std::memcmp(bytes.data() + at, code, 4) == 0)
      std::memcpy(bytes.data() + at, replacement, 4);
  }
}

TEST(AviReader, CommittedClipHas29FramesOf80By50) {
  EnsureProgramResources();
  QFile file(ClipResourcePath(1200));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();

  const AviReadResult read = AviReader::Read(bytes, AviTransparency::FirstPixel);
  ASSERT_TRUE(read.Ok()) << AviReader::ErrorText(read.error);
  EXPECT_EQ(read.clip.width, 80);
  EXPECT_EQ(read.clip.height, 50);
  // One sixth of a second, so the clip runs at six frames a second.
  EXPECT_EQ(read.clip.frameMicroseconds, 166'666);
  ASSERT_EQ(read.clip.frames.size(), 29u);
  for (const QImage& frame : read.clip.frames) {
    ASSERT_EQ(frame.size(), QSize(80, 50));
    EXPECT_EQ(frame.format(), QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(frame.pixel(0, 0)), 0);
  }
  // The frames differ: it is an animation, not a still.
  EXPECT_NE(read.clip.frames[0], read.clip.frames[7]);

  // The same bytes read without transparency show the colour that the first read made see-through.
  const AviReadResult opaque = AviReader::Read(bytes, AviTransparency::Opaque);
  ASSERT_TRUE(opaque.Ok());
  EXPECT_EQ(opaque.clip.frames[0].pixel(0, 0), 0xFFF0F0F0u);
  int seeThrough = 0;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 80; ++x) seeThrough += qAlpha(opaque.clip.frames[0].pixel(x, y)) != 255;
  EXPECT_EQ(seeThrough, 0);
}

TEST(AviReader, EncodedFramesDecodeToTheSamePixels) {
  struct Case {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    std::function<std::uint8_t(std::uint32_t x, std::uint32_t y)> pixel;
  };
  // Each row aims at one limit of the encoding. A count fits in a byte, so a run of 300 has to be
  // split, for instance into 255 and 45, and 600 differing neighbours need at least three literal
  // blocks. Five literals are an odd number and need a padding byte to keep the data on a 16-bit
  // boundary.
  const Case cases[] = {
      {"one colour", 7, 3, [](auto, auto) { return std::uint8_t{5}; }},
      {"alternating", 9, 4, [](auto x, auto y) { return static_cast<std::uint8_t>((x + y) % 2); }},
      {"pairs", 10, 2, [](auto x, auto) { return static_cast<std::uint8_t>(x / 2 % 3); }},
      {"runs longer than 255", 600, 2,
       [](auto x, auto) { return static_cast<std::uint8_t>(x / 300); }},
      {"literals longer than 255", 600, 1,
       [](auto x, auto) { return static_cast<std::uint8_t>(x * 7); }},
      {"odd absolute run", 5, 1, [](auto x, auto) { return static_cast<std::uint8_t>(x + 1); }},
      {"one pixel", 1, 1, [](auto, auto) { return std::uint8_t{200}; }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Bytes pixels;
    for (std::uint32_t y = 0; y < test.height; ++y)
      for (std::uint32_t x = 0; x < test.width; ++x) pixels.push_back(test.pixel(x, y));
    const Bytes encoded = rle8::Encode(pixels, test.width, test.height);
    // Filled with a value other than 0, so that pixels the decoder skips do not pass for a correct
    // index 0.
    Bytes decoded(pixels.size(), 0xEE);
    EXPECT_TRUE(
        DecodeRle8(encoded, static_cast<int>(test.width), static_cast<int>(test.height), decoded));
    EXPECT_EQ(decoded, pixels);
  }
}

TEST(AviReader, WrittenClipReadsBackWithPaletteAndTransparency) {
  const avi::Clip clip = SmallClip();
  const Bytes file = avi::Write(clip);
  const AviReadResult read = AviReader::Read(View(file), AviTransparency::Opaque);
  ASSERT_TRUE(read.Ok()) << AviReader::ErrorText(read.error);
  EXPECT_EQ(read.clip.frameMicroseconds, 100'000);
  ASSERT_EQ(read.clip.frames.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(Colours(read.clip.frames[i]), Colours(clip.frames[i]));

  const AviReadResult clear = AviReader::Read(View(file), AviTransparency::FirstPixel);
  ASSERT_TRUE(clear.Ok());
  const QImage& first = clear.clip.frames[0];
  // The pixels with indices 1 and 2 keep their own colours at full opacity, so only the first
  // pixel's colour has been made see-through.
  EXPECT_EQ(first.pixel(1, 0), 0xFF102030u);
  EXPECT_EQ(first.pixel(0, 1), 0xFFFF0000u);
  EXPECT_EQ(qAlpha(first.pixel(0, 0)), 0);
  // Index 4 holds the same colour as the first pixel's index 0: see-through as well.
  EXPECT_EQ(qAlpha(first.pixel(3, 2)), 0);
  EXPECT_EQ(qAlpha(clear.clip.frames[1].pixel(3, 0)), 0)
      << "the colour is see-through in every frame";
  // This pixel has index 3, whose colour differs from the first pixel's, so it stays opaque.
  EXPECT_EQ(qAlpha(clear.clip.frames[2].pixel(3, 0)), 255);
}

TEST(AviReader, UncompressedAndDeltaFrames) {
  // The fourth field is the compression: 0 stores plain rows, and 1, set further down, stores
  // RLE8.
  avi::Format format{4, 3, 40'000, 0, kPalette};
  // Rows are padded to four bytes and stored bottom-up.
  const Bytes rows = {3, 3, 3, 3, 2, 2, 2, 2, 0, 1, 1, 1};
  AviReadResult read =
      AviReader::Read(View(avi::WriteEncoded(format, {rows})), AviTransparency::Opaque);
  ASSERT_TRUE(read.Ok()) << AviReader::ErrorText(read.error);
  EXPECT_EQ(Colours(read.clip.frames[0]), Colours(Bytes{0, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}));

  // Skipping pixels is a feature of RLE8, so the delta frame cannot be tested on uncompressed
  // data.
  format.compression = 1;
  const Bytes full = rle8::Encode({0, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}, 4, 3);
  // Move one right on the bottom row, paint one pixel, end: the rest stays from the frame before.
  const Bytes delta = {0, 2, 1, 0, 1, 4, 0, 1};
  read =
      AviReader::Read(View(avi::WriteEncoded(format, {full, delta, {}})), AviTransparency::Opaque);
  ASSERT_TRUE(read.Ok()) << AviReader::ErrorText(read.error);
  ASSERT_EQ(read.clip.frames.size(), 3u);
  // Rows are coded from the bottom up, so the painted pixel is in the last row of this list: 3, 3,
  // 3, 3 becomes 3, 4, 3, 3.
  EXPECT_EQ(Colours(read.clip.frames[1]), Colours(Bytes{0, 1, 1, 1, 2, 2, 2, 2, 3, 4, 3, 3}));
  EXPECT_EQ(read.clip.frames[2], read.clip.frames[1]) << "an empty chunk repeats the frame";
}

TEST(AviReader, DamagedRle8DataIsClippedOrRefused) {
  struct Case {
    const char* name;
    Bytes data;
    bool accepted;
    Bytes pixels;  // 4 by 2, top row first, starting from all 9
  };
  // Data starts at the bottom row, so the first run lands in the last four entries. A run of ten
  // 5s is clipped to the four that fit, and an absolute run of six keeps 1 to 4 and drops 5 and 6.
  // Drawing outside the picture is tolerated, and so is a missing end mark, but a command whose
  // own bytes are missing is refused.
  const Case cases[] = {
      {"run past the row end", {10, 5, 0, 1}, true, {9, 9, 9, 9, 5, 5, 5, 5}},
      {"absolute run past the row end",
       {0, 6, 1, 2, 3, 4, 5, 6, 0, 1},
       true,
       {9, 9, 9, 9, 1, 2, 3, 4}},
      {"rows past the top", {0, 0, 0, 0, 0, 0, 4, 1, 0, 1}, true, {9, 9, 9, 9, 9, 9, 9, 9}},
      {"delta past the corner", {0, 2, 200, 200, 4, 1}, true, {9, 9, 9, 9, 9, 9, 9, 9}},
      {"no end of bitmap", {4, 1, 0, 0, 2, 2}, true, {2, 2, 9, 9, 1, 1, 1, 1}},
      {"absolute run past the data", {0, 10, 1, 2}, false, {}},
      {"command cut in half", {4, 1, 3}, false, {}},
      {"delta without its offsets", {0, 2, 1}, false, {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Bytes pixels(8, 9);
    EXPECT_EQ(DecodeRle8(test.data, 4, 2, pixels), test.accepted);
    // After a refusal the content of the buffer is left open, so it is compared for accepted data
    // only.
    if (test.accepted) {
      EXPECT_EQ(pixels, test.pixels);
    }
  }
}

TEST(AviReader, DamagedFilesGiveErrors) {
  const Bytes good = avi::Write(SmallClip());
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    AviError error;
  };
  // A chunk is a four-character code, a size of four bytes and then its data, so an offset of 4
  // from a code is its size and 8 its first field. A list has its type after the size, hence the
  // minus 4 for strl. Inside strf, 12 is the width, 16 the height, 22 the bit depth, 24 the
  // compression and 40 the number of colours. The value 257 is one more than eight bits can index.
  const Case cases[] = {
      {"empty", [](Bytes& b) { b.clear(); }, AviError::NotAvi},
      {"RIFF header only", [](Bytes& b) { b.resize(8); }, AviError::Truncated},
      {"RIFF size past the end",
       [](Bytes& b) { PutU32(b, 4, static_cast<std::uint32_t>(b.size())); }, AviError::Truncated},
      {"huge RIFF size", [](Bytes& b) { PutU32(b, 4, 0xFFFFFFF0); }, AviError::Truncated},
      {"wave file", [](Bytes& b) { std::memcpy(&b[8], "WAVE", 4); }, AviError::NotAvi},
      {"big-endian RIFF", [](Bytes& b) { std::memcpy(&b[0], "RIFX", 4); }, AviError::NotAvi},
      {"list size past its parent", [](Bytes& b) { PutU32(b, Find(b, "strl") - 4, 0x7FFFFFFF); },
       AviError::Truncated},
      {"frame chunk past the list", [](Bytes& b) { PutU32(b, Find(b, "00dc") + 4, 100000); },
       AviError::Truncated},
      {"no main header", [](Bytes& b) { std::memcpy(&b[Find(b, "avih")], "junk", 4); },
       AviError::BadHeader},
      {"format header larger than its chunk",
       [](Bytes& b) { PutU32(b, Find(b, "strf") + 8, 0x10000); }, AviError::BadHeader},
      {"audio only", [](Bytes& b) { std::memcpy(&b[Find(b, "vids")], "auds", 4); },
       AviError::NoVideoStream},
      {"24 bits", [](Bytes& b) { b[Find(b, "strf") + 22] = 24; }, AviError::UnsupportedFormat},
      {"RLE4", [](Bytes& b) { PutU32(b, Find(b, "strf") + 24, 2); }, AviError::UnsupportedFormat},
      {"palette past the format", [](Bytes& b) { PutU32(b, Find(b, "strf") + 40, 257); },
       AviError::BadHeader},
      {"zero width", [](Bytes& b) { PutU32(b, Find(b, "strf") + 12, 0); }, AviError::BadDimensions},
      {"too wide", [](Bytes& b) { PutU32(b, Find(b, "strf") + 12, 4097); },
       AviError::BadDimensions},
      {"top-down RLE",
       [](Bytes& b) { PutU32(b, Find(b, "strf") + 16, static_cast<std::uint32_t>(-3)); },
       AviError::BadDimensions},
      {"no frame rate",
       [](Bytes& b) {
         // Both places that can supply a frame time are cleared: the main header's microseconds
         // per frame and the stream header's time scale. With one of them left intact the reader
         // might still work out a rate.
         PutU32(b, Find(b, "avih") + 8, 0);
         PutU32(b, Find(b, "strh") + 28, 0);
       },
       AviError::NoFrameRate},
      {"zero frames, only another stream's", [](Bytes& b) { ReplaceAll(b, "00dc", "01dc"); },
       AviError::NoFrames},
      {"no movie list", [](Bytes& b) { std::memcpy(&b[Find(b, "movi")], "junk", 4); },
       AviError::NoFrames},
      {"frame data cut off",
       [](Bytes& b) {
         // The first frame starts with an absolute run of four; claim forty.
         const std::size_t data = Find(b, "00dc") + 8;
         // Checks the premise before the damage. The bottom row 1, 2, 3, 4 has no runs, so it
         // should be coded as a 0, the count 4 and the four indices; a count of 40 then asks for
         // more bytes than the frame has.
         ASSERT_EQ(b[data], 0);
         b[data + 1] = 40;
       },
       AviError::BadFrame},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Each case damages a fresh copy, so that no fault carries over into the next one.
    Bytes bytes = good;
    test.damage(bytes);
    const AviReadResult read = AviReader::Read(View(bytes), AviTransparency::FirstPixel);
    EXPECT_EQ(read.error, test.error) << AviReader::ErrorText(read.error);
    // A file that fails late, such as one with a bad frame, must not hand back the frames decoded
    // up to that point.
    EXPECT_TRUE(read.clip.frames.empty());
  }
}

TEST(AviReader, EveryTruncationIsAnError) {
  const Bytes good = avi::Write(SmallClip());
  // Shows that the whole file is readable, so each failure in the loop comes from the cut and not
  // from the file.
  ASSERT_TRUE(AviReader::Read(View(good), AviTransparency::Opaque).Ok());
  // Runs from an empty file up to one that lacks just its last byte, so even the smallest loss has
  // to be noticed.
  for (std::size_t length = 0; length < good.size(); ++length) {
    const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
    const AviReadResult read = AviReader::Read(View(cut), AviTransparency::Opaque);
    EXPECT_FALSE(read.Ok()) << "cut at " << length;
  }
}

TEST(AviReader, LimitsBoundWhatASmallFileCanAsk) {
  // Tiny chunks that each ask for a full 4096 by 4096 frame.
  avi::Format huge{4096, 4096, 1000, 1, kPalette};
  // Each chunk is just the end mark, two bytes long, yet stands for a frame of 16,777,216 pixels.
  // At four bytes a pixel that is 64 MiB, and 320 MiB for the five, so the limit has to count
  // decoded size and not file size.
  const std::vector<Bytes> endsOnly(5, Bytes{0, 1});
  EXPECT_EQ(AviReader::Read(View(avi::WriteEncoded(huge, endsOnly)), AviTransparency::Opaque).error,
            AviError::TooLarge);

  avi::Format tiny{1, 1, 1000, 1, kPalette};
  // One frame over the limit. Each chunk paints a single pixel with index 2, which fills the whole
  // picture, so the number of frames is the only thing wrong.
  const std::vector<Bytes> many(AviReader::kMaxFrames + 1, Bytes{1, 2});
  EXPECT_EQ(AviReader::Read(View(avi::WriteEncoded(tiny, many)), AviTransparency::Opaque).error,
            AviError::TooManyFrames);
  // Exactly the limit must still be accepted, which pins the boundary from the other side.
  const std::vector<Bytes> enough(AviReader::kMaxFrames, Bytes{1, 2});
  EXPECT_TRUE(AviReader::Read(View(avi::WriteEncoded(tiny, enough)), AviTransparency::Opaque).Ok());
}

}  // namespace
