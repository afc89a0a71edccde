// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/NetworkBackend.h"

// The server-share service in its two forms, reached the way the program reaches a system
// library: loaded by name, its functions looked up by name.
namespace platform {

struct ShareInfo0 {
  char16_t* netname;
};

#pragma pack(push, 1)
struct ShareInfo50 {
  char netname[13];
  uint8_t type;
  uint16_t flags;
  uint32_t remark;
  uint32_t path;
  char readWritePassword[9];
  char readOnlyPassword[9];
};
#pragma pack(pop)
static_assert(sizeof(ShareInfo50) == 42);

constexpr uint32_t MAX_PREFERRED_LENGTH = 0xFFFFFFFFu;

// "netapi32.dll": NetShareEnum (NT form) and NetApiBufferFree.
using NetShareEnumNTProc =
    std::function<uint32_t(const char16_t* server, uint32_t level, uint8_t** buffer,
                           uint32_t preferredMaximumLength, uint32_t* entriesRead,
                           uint32_t* totalEntries, uint32_t* resumeHandle)>;
using NetApiBufferFreeProc = std::function<uint32_t(void* buffer)>;
// "svrapi.dll": NetShareEnum (95-line form) into the caller's buffer.
using NetShareEnum9xProc =
    std::function<uint32_t(const char* server, int16_t level, char* buffer, uint16_t bufferSize,
                           uint16_t* entriesRead, uint16_t* totalAvailable)>;

class Library {
 public:
  virtual ~Library() = default;
  // A pointer to one of the Proc types above, by the function's name; null when there is none.
  virtual const void* GetProcAddress(const char* name) const = 0;
};

class ShareService {
 public:
  explicit ShareService(NetworkBackend& backend) : backend_(backend) {}
  // Null when no library of that name exists.
  std::unique_ptr<Library> LoadLibrary(const char* name);

 private:
  NetworkBackend& backend_;
};

}  // namespace platform
