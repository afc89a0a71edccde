// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

// The chunks of a RIFF file, walked in place: little-endian sizes, lists with their type, chunks
// padded to even offsets. Every size is checked against the region that holds it.
namespace riff {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint32_t FourCc(const char (&code)[5]) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[0])) |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[3])) << 24;
}

// Callers check that the bytes are there.
inline std::uint32_t U32(Bytes data, std::size_t at) {
  return data[at] | data[at + 1] << 8 | data[at + 2] << 16 |
         static_cast<std::uint32_t>(data[at + 3]) << 24;
}
inline std::uint16_t U16(Bytes data, std::size_t at) {
  return static_cast<std::uint16_t>(data[at] | data[at + 1] << 8);
}
inline std::int32_t I32(Bytes data, std::size_t at) {
  return static_cast<std::int32_t>(U32(data, at));
}

struct Chunk {
  std::uint32_t id = 0;
  std::uint32_t listType = 0;  // for RIFF and LIST chunks
  Bytes body;                  // after the list type for lists
};

// The chunks of one region, in order. A chunk whose size reaches past the region ends the walk
// and marks it failed; a missing pad byte after the last chunk does not.
class ChunkWalker {
 public:
  explicit ChunkWalker(Bytes region) : region_(region) {}

  // The next chunk, or false at the end of the region or at a damaged chunk.
  bool Next(Chunk& chunk);
  bool Failed() const { return failed_; }

 private:
  bool Fail();

  Bytes region_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

}  // namespace riff
