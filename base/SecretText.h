// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstddef>
#include <string_view>

// A password held in memory of its own: pages that are kept out of core dumps and, where the
// limits allow, out of swap, wiped before they are given back. Movable, never copied, so that a
// password exists in as few places as the program can control. It does not reach into the
// libraries that the password is handed to (Qt's line edit, libsmbclient, libsecret): each keeps
// its own copy for as long as it needs.
namespace platform {

class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::string_view text);
  ~SecretText();
  SecretText(SecretText&& other) noexcept;
  SecretText& operator=(SecretText&& other) noexcept;
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;

  void Assign(std::string_view text);
  void Clear();

  // NUL-terminated; an empty text is "".
  const char* Data() const { return data_ != nullptr ? data_ : ""; }
  size_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }
  std::string_view View() const { return {Data(), size_}; }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t mapped_ = 0;
};

// Overwrites bytes in a way that the compiler may not drop as a dead store.
void WipeMemory(void* data, size_t size);

}  // namespace platform
