// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/SecretText.h"

#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <utility>

namespace platform {

void WipeMemory(void* data, size_t size) {
  if (data != nullptr && size > 0) ::explicit_bzero(data, size);
}

SecretText::SecretText(std::string_view text) { Assign(text); }

SecretText::~SecretText() { Clear(); }

SecretText::SecretText(SecretText&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

SecretText& SecretText::operator=(SecretText&& other) noexcept {
  if (this != &other) {
    Clear();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
  }
  return *this;
}

void SecretText::Assign(std::string_view text) {
  Clear();
  if (text.empty()) return;
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const size_t length = (text.size() + 1 + page - 1) / page * page;
  void* pages = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) return;
  // Both are refinements: a kernel without them, or a lock limit of zero, still gets a wiped
  // buffer.
  (void)::madvise(pages, length, MADV_DONTDUMP);
  (void)::mlock(pages, length);
  data_ = static_cast<char*>(pages);
  mapped_ = length;
  ::memcpy(data_, text.data(), text.size());
  data_[text.size()] = '\0';
  size_ = text.size();
}

void SecretText::Clear() {
  if (data_ == nullptr) return;
  WipeMemory(data_, mapped_);
  (void)::munlock(data_, mapped_);
  ::munmap(data_, mapped_);
  data_ = nullptr;
  size_ = 0;
  mapped_ = 0;
}

}  // namespace platform
