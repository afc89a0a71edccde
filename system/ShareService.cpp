// SPDX-License-Identifier: GPL-3.0-or-later
#include "system/ShareService.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/AsciiCase.h"
#include "platform/Errors.h"

namespace platform {
namespace {


bool SameLibraryName(const char* left, const char* right) {
  // Library names are matched as the platform's loader matches them: ignoring ASCII case.
  for (;; ++left, ++right) {
    if (AsciiLower(*left) != AsciiLower(*right)) return false;
    if (*left == '\0') return true;
  }
}

// One allocation holds the records and, behind them, their NUL-terminated names, so that one
// NetApiBufferFree releases all of it.
uint8_t* PackNT(const std::vector<std::u16string>& names) {
  size_t size = names.size() * sizeof(ShareInfo0);
  for (const auto& name : names) size += (name.size() + 1) * sizeof(char16_t);
  auto* block = static_cast<uint8_t*>(std::malloc(size));
  if (block == nullptr) return nullptr;
  auto* records = reinterpret_cast<ShareInfo0*>(block);
  auto* text = reinterpret_cast<char16_t*>(block + names.size() * sizeof(ShareInfo0));
  for (size_t index = 0; index < names.size(); ++index) {
    records[index].netname = text;
    std::copy(names[index].begin(), names[index].end(), text);
    text += names[index].size();
    *text++ = u'\0';
  }
  return block;
}

class NetApiLibrary : public Library {
 public:
  explicit NetApiLibrary(NetworkBackend& backend)
      : enum_([&backend](const char16_t* server, uint32_t level, uint8_t** buffer,
                         uint32_t /*preferredMaximumLength*/, uint32_t* entriesRead, uint32_t* totalEntries,
                         uint32_t* resumeHandle) -> uint32_t {
          // The backend decides how many names one answer carries; the preferred length is
          // always "as much as needed" in this program.
          if (buffer == nullptr || entriesRead == nullptr || totalEntries == nullptr)
            return ERROR_INVALID_PARAMETER;
          *buffer = nullptr;
          *entriesRead = 0;
          *totalEntries = 0;
          if (level != 0) return ERROR_INVALID_LEVEL;
          ShareBatchNT batch;
          const CallStatus status = backend.ShareEnumNT(server ? std::u16string(server) : std::u16string(),
                                                        resumeHandle ? *resumeHandle : 0, batch);
          if (status.result != ERROR_SUCCESS && status.result != ERROR_MORE_DATA) return status.result;
          if (!batch.names.empty()) {
            *buffer = PackNT(batch.names);
            if (*buffer == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
          }
          *entriesRead = static_cast<uint32_t>(batch.names.size());
          *totalEntries = std::max<uint32_t>(batch.totalEntries, *entriesRead);
          if (resumeHandle) *resumeHandle = batch.nextResumeHandle;
          return status.result;
        }),
        free_([](void* buffer) -> uint32_t {
          std::free(buffer);
          return ERROR_SUCCESS;
        }) {}

  const void* GetProcAddress(const char* name) const override {
    if (name == nullptr) return nullptr;
    if (std::strcmp(name, "NetShareEnum") == 0) return &enum_;
    if (std::strcmp(name, "NetApiBufferFree") == 0) return &free_;
    return nullptr;
  }

 private:
  NetShareEnumNTProc enum_;
  NetApiBufferFreeProc free_;
};

// The 95-line form packs 42-byte records into the caller's buffer. The name field holds 13
// bytes: a name of 12 bytes or fewer is NUL-terminated inside it, a longer one is cut to 13
// bytes that fill the field with no NUL, so a reader must bound it with strnlen(field, 13).
class SvrApiLibrary : public Library {
 public:
  explicit SvrApiLibrary(NetworkBackend& backend)
      : enum_([&backend](const char* server, int16_t level, char* buffer, uint16_t bufferSize,
                         uint16_t* entriesRead, uint16_t* totalAvailable) -> uint32_t {
          if (entriesRead == nullptr || totalAvailable == nullptr || (buffer == nullptr && bufferSize != 0))
            return ERROR_INVALID_PARAMETER;
          *entriesRead = 0;
          *totalAvailable = 0;
          if (level != 50) return ERROR_INVALID_LEVEL;
          ShareBatch9x batch;
          const CallStatus status = backend.ShareEnum9x(server ? server : "", batch);
          if (status.result != ERROR_SUCCESS && status.result != ERROR_MORE_DATA) return status.result;
          const size_t capacity = bufferSize / sizeof(ShareInfo50);
          const size_t delivered = std::min(batch.names.size(), capacity);
          for (size_t index = 0; index < delivered; ++index) {
            ShareInfo50 record{};
            const std::string& name = batch.names[index];
            std::memcpy(record.netname, name.data(), std::min(name.size(), sizeof record.netname));
            std::memcpy(buffer + index * sizeof record, &record, sizeof record);
          }
          const size_t all = std::max<size_t>(batch.names.size(), batch.available);
          *entriesRead = static_cast<uint16_t>(delivered);
          *totalAvailable = static_cast<uint16_t>(std::min<size_t>(all, 0xFFFF));
          if (delivered < batch.names.size()) return ERROR_MORE_DATA;
          return status.result;
        }) {}

  const void* GetProcAddress(const char* name) const override {
    if (name != nullptr && std::strcmp(name, "NetShareEnum") == 0) return &enum_;
    return nullptr;
  }

 private:
  NetShareEnum9xProc enum_;
};

}  // namespace

std::unique_ptr<Library> ShareService::LoadLibrary(const char* name) {
  if (name == nullptr) return nullptr;
  if (SameLibraryName(name, "netapi32.dll")) return std::make_unique<NetApiLibrary>(backend_);
  if (SameLibraryName(name, "svrapi.dll")) return std::make_unique<SvrApiLibrary>(backend_);
  return nullptr;
}

}  // namespace platform
