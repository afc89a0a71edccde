// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FreedMemory.h"

#include <string.h>

#include <atomic>

namespace freed_memory {
namespace {

std::atomic<bool> installed{false};
std::atomic<bool> armed{false};
const char* secretBytes = nullptr;
size_t secretSize = 0;
std::atomic<int> holding{0};
thread_local bool countsHere = false;
thread_local int allocations = 0;

}  // namespace

bool MarkInstalled() {
  installed = true;
  return true;
}

bool Watch::Installed() { return installed; }

Watch::Watch(std::string_view secret) {
  secretBytes = secret.data();
  secretSize = secret.size();
  holding = 0;
  allocations = 0;
  countsHere = true;
  armed = true;
}

Watch::~Watch() {
  armed = false;
  countsHere = false;
}

int Watch::BlocksHoldingSecret() const { return holding; }
int Watch::Allocations() const { return allocations; }
void Watch::ResetAllocations() { allocations = 0; }

void NoteFreedBlock(const void* block, size_t size) {
  if (!armed.load(std::memory_order_acquire) || block == nullptr || secretSize == 0) return;
  if (::memmem(block, size, secretBytes, secretSize) != nullptr) ++holding;
}

void NoteAllocation() {
  if (countsHere) ++allocations;
}

}  // namespace freed_memory
