// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/clip/RiffChunkWalker.h"

namespace riff {

// Steps through the chunks laid end to end in a region and hands out views of their bodies. A
// failure is final: later calls return false too, and Failed() tells it from the normal end.
bool ChunkWalker::Next(Chunk& chunk) {
  if (failed_ || at_ >= region_.size()) return false;
  if (region_.size() - at_ < 8) return Fail();
  chunk.id = U32(region_, at_);
  const std::uint32_t size = U32(region_, at_ + 4);
  if (size > region_.size() - at_ - 8) return Fail();
  chunk.body = region_.subspan(at_ + 8, size);
  chunk.listType = 0;
  // Odd bodies are followed by a pad byte: size 5 advances by 14. This may pass the region's end,
  // which the first test above allows for.
  at_ += 8 + static_cast<std::size_t>(size) + (size & 1);
  if (chunk.id == FourCc("RIFF") || chunk.id == FourCc("LIST")) {
    if (size < 4) return Fail();
    chunk.listType = U32(chunk.body, 0);
    chunk.body = chunk.body.subspan(4);
  }
  return true;
}

bool ChunkWalker::Fail() {
  failed_ = true;
  return false;
}

}  // namespace riff
