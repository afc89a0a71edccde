// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstddef>
#include <string_view>

// What memory a program gives back, for tests of code that must wipe a password before it frees
// the buffer that held it. A test program that wants this installs a hook of its own that calls
// NoteFreedBlock before each block is freed (a replacement operator delete, or free itself) and
// NoteAllocation for each block handed out; without one, Installed() is false. While a watch is
// armed, every freed block is scanned for the watched bytes, on whatever thread frees it; the
// allocations are counted on the thread that armed it only. One watch at a time.
namespace freed_memory {

class Watch {
 public:
  // The bytes must outlive the watch; a password of a few bytes would match by chance.
  explicit Watch(std::string_view secret);
  ~Watch();
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  // Freed blocks that held the bytes, since the watch began.
  int BlocksHoldingSecret() const;
  // Blocks allocated on the watching thread since the watch began (or since the last reset).
  int Allocations() const;
  void ResetAllocations();

  // Whether this program reports its blocks at all.
  static bool Installed();
};

// For the program's hook. Neither allocates.
void NoteFreedBlock(const void* block, size_t size);
void NoteAllocation();
// The hook says once, before main, that it is in place.
bool MarkInstalled();

}  // namespace freed_memory
