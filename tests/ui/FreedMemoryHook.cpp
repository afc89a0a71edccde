// SPDX-License-Identifier: GPL-3.0-or-later
// The UI program's free: glibc's own, with every block reported to support/FreedMemory before it
// goes back. Qt's strings and byte arrays live in malloc's blocks, not in operator new's, so only
// free sees them. Left out of the AddressSanitizer build, whose runtime owns malloc and free:
// handing its blocks to glibc's free would corrupt both heaps. The tests that need it skip there.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#include <malloc.h>

#include "support/FreedMemory.h"

extern "C" void __libc_free(void* block);

namespace {
[[maybe_unused]] const bool installed = freed_memory::MarkInstalled();
}  // namespace

extern "C" void free(void* block) {
  if (block != nullptr) freed_memory::NoteFreedBlock(block, ::malloc_usable_size(block));
  __libc_free(block);
}
#endif
