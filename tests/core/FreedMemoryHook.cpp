// SPDX-License-Identifier: GPL-3.0-or-later
// The core program's operator new and delete: the library's own, on malloc and free, with every
// block reported to support/FreedMemory before it goes back. Replacing these (rather than free)
// keeps the sanitizers' allocators in place, so the program runs under all of them.
#include <malloc.h>

#include <cstdlib>
#include <new>

#include "support/FreedMemory.h"

namespace {

[[maybe_unused]] const bool installed = freed_memory::MarkInstalled();

void* Allocate(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  freed_memory::NoteAllocation();
  return block;
}

void Release(void* block) noexcept {
  if (block == nullptr) return;
  freed_memory::NoteFreedBlock(block, ::malloc_usable_size(block));
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, std::size_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t) noexcept { Release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Release(block); }
