// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <memory>

#include "platform/NetResource.h"
#include "platform/NetworkBackend.h"

// The network-provider service: enumeration of the network tree in caller-owned batch buffers,
// with the provider's extended error kept per thread. Not a cache: every level is read anew.
namespace platform {

using EnumHandle = void*;

class NetworkProvider {
 public:
  explicit NetworkProvider(NetworkBackend& backend) : backend_(backend) {}

  // The backend behind the facade, for a caller that reads its entries as they are.
  NetworkBackend& Backend() const { return backend_; }

  // Result 0 and a handle, or an error code with the thread's last error set.
  uint32_t OpenEnum(uint32_t scope, uint32_t type, uint32_t usage, const NetResource* parent,
                    EnumHandle* handle);

  // Fills buffer with as many records as fit (at most *count), their strings behind them.
  // Result 0 with *count entries, ERROR_NO_MORE_ITEMS at the end, ERROR_MORE_DATA when not even
  // one entry fits (*bufferSize then holds the size needed), or an error.
  uint32_t EnumResource(EnumHandle handle, uint32_t* count, void* buffer, uint32_t* bufferSize);

  uint32_t CloseEnum(EnumHandle handle);

  // The extended error left on this thread by the last failing call.
  uint32_t GetLastExtendedError(uint32_t* code, char* description, uint32_t descriptionSize,
                                char* providerName, uint32_t providerNameSize);

 private:
  NetworkBackend& backend_;
};

// A record's null string reads as an empty one: a caller may build the parent record itself.
NetEntry EntryFromResource(const NetResource& resource);

}  // namespace platform
