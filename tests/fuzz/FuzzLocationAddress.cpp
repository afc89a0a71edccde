// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Errors.h"
#include "platform/UncPath.h"

// A location typed or dropped as an smb:// or // address, read as the UNC path it names. What is
// read is a UNC path with a server and no NUL byte, whose server and share are the names the
// address gave; written out again as an smb:// address with every byte escaped, it reads back
// the same. Nothing else is read as an address, and a refusal leaves nothing behind.
using namespace platform;

namespace {

std::string Escaped(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (const char byte : name) {
    const auto value = static_cast<unsigned char>(byte);
    text += '%';
    text += kHex[value >> 4];
    text += kHex[value & 0xF];
  }
  return text;
}

bool StartsWithSmbScheme(const std::string& text) {
  if (text.size() < 6) return false;
  const std::string scheme = text.substr(0, 6);
  for (size_t index = 0; index < 6; ++index)
    if ((scheme[index] | (index < 3 ? 0x20 : 0)) != "smb://"[index]) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string unc = "left over";
  const AddressReading reading = ReadAddress(text, unc);
  const bool smb = StartsWithSmbScheme(text);
  const bool slashes = !smb && text.size() >= 2 && text[0] == '/' && text[1] == '/';
  if (reading == AddressReading::NotAnAddress) {
    if (smb || slashes || !unc.empty()) __builtin_trap();
    return 0;
  }
  if (!smb && !slashes) __builtin_trap();
  if (reading == AddressReading::Refused) {
    if (!smb || !unc.empty()) __builtin_trap();
    return 0;
  }
  if (!IsUncPath(unc)) __builtin_trap();
  if (!slashes && unc.find('\0') != std::string::npos) __builtin_trap();
  if (!smb) return 0;
  // An smb:// address always names a server, and nothing of a user or a port stays in it.
  UncPath path;
  const uint32_t parsed = ParseUncPath(unc, path);
  if (parsed != ERROR_SUCCESS && parsed != ERROR_BAD_NET_NAME) __builtin_trap();
  if (unc.back() == '\\' && path.share.empty() && parsed == ERROR_SUCCESS) __builtin_trap();
  if (parsed != ERROR_SUCCESS || path.endsInSeparator) return 0;
  std::string again = "smb://" + Escaped(path.server);
  if (!path.share.empty()) again += "/" + Escaped(path.share);
  for (const std::string& component : path.below) again += "/" + Escaped(component);
  std::string back;
  if (ReadAddress(again, back) != AddressReading::Read) __builtin_trap();
  UncPath reread;
  if (ParseUncPath(back, reread) != ERROR_SUCCESS || reread.server != path.server ||
      reread.share != path.share || reread.below != path.below)
    __builtin_trap();
  return 0;
}
