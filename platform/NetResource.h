// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>

// One entry of the network tree as the network-provider service hands it to its caller: a fixed
// record whose strings lie in the same batch buffer as the record.
namespace platform {

constexpr uint32_t RESOURCE_CONNECTED = 1;
constexpr uint32_t RESOURCE_GLOBALNET = 2;

constexpr uint32_t RESOURCETYPE_ANY = 0;
constexpr uint32_t RESOURCETYPE_DISK = 1;
constexpr uint32_t RESOURCETYPE_PRINT = 2;

constexpr uint32_t RESOURCEUSAGE_CONNECTABLE = 1;
constexpr uint32_t RESOURCEUSAGE_CONTAINER = 2;

constexpr uint32_t RESOURCEDISPLAYTYPE_GENERIC = 0;
constexpr uint32_t RESOURCEDISPLAYTYPE_DOMAIN = 1;
constexpr uint32_t RESOURCEDISPLAYTYPE_SERVER = 2;
constexpr uint32_t RESOURCEDISPLAYTYPE_SHARE = 3;
constexpr uint32_t RESOURCEDISPLAYTYPE_FILE = 4;
constexpr uint32_t RESOURCEDISPLAYTYPE_GROUP = 5;
constexpr uint32_t RESOURCEDISPLAYTYPE_NETWORK = 6;
constexpr uint32_t RESOURCEDISPLAYTYPE_ROOT = 7;
constexpr uint32_t RESOURCEDISPLAYTYPE_SHAREADMIN = 8;
constexpr uint32_t RESOURCEDISPLAYTYPE_DIRECTORY = 9;
constexpr uint32_t RESOURCEDISPLAYTYPE_TREE = 10;

struct NetResource {
  uint32_t scope;
  uint32_t type;
  uint32_t displayType;
  uint32_t usage;
  const char* localName;
  const char* remoteName;
  const char* comment;
  const char* provider;
  // The backend's own reference to the entry, so that a caller can hand the record back as the
  // parent of a nested enumeration. Callers never read it.
  const char* backendKey;
};

}  // namespace platform
