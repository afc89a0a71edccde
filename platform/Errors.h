// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>

// Error codes as the network and file services report them; the walk and the share listings
// print them and compare against them, so their values are part of the logs' format.
namespace platform {

constexpr uint32_t ERROR_SUCCESS = 0;
constexpr uint32_t ERROR_FILE_NOT_FOUND = 2;
constexpr uint32_t ERROR_PATH_NOT_FOUND = 3;
constexpr uint32_t ERROR_ACCESS_DENIED = 5;
constexpr uint32_t ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr uint32_t ERROR_INVALID_HANDLE = 6;
constexpr uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr uint32_t ERROR_WRITE_PROTECT = 19;
constexpr uint32_t ERROR_CRC = 23;
constexpr uint32_t ERROR_GEN_FAILURE = 31;
constexpr uint32_t ERROR_SHARING_VIOLATION = 32;
constexpr uint32_t ERROR_LOCK_VIOLATION = 33;
constexpr uint32_t ERROR_BAD_NETPATH = 53;
constexpr uint32_t ERROR_UNEXP_NET_ERR = 59;
constexpr uint32_t ERROR_NETNAME_DELETED = 64;
// The share is not a disk: a printer's queue or an IPC share.
constexpr uint32_t ERROR_BAD_DEV_TYPE = 66;
constexpr uint32_t ERROR_BAD_NET_NAME = 67;
constexpr uint32_t ERROR_FILE_EXISTS = 80;
constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr uint32_t ERROR_DISK_FULL = 112;
constexpr uint32_t ERROR_SEM_TIMEOUT = 121;
constexpr uint32_t ERROR_INVALID_NAME = 123;
constexpr uint32_t ERROR_INVALID_LEVEL = 124;
constexpr uint32_t ERROR_FILENAME_EXCED_RANGE = 206;
constexpr uint32_t ERROR_MORE_DATA = 234;
constexpr uint32_t ERROR_NO_MORE_ITEMS = 259;
constexpr uint32_t ERROR_OPERATION_ABORTED = 995;
constexpr uint32_t ERROR_NOT_CONTAINER = 1207;
constexpr uint32_t ERROR_EXTENDED_ERROR = 1208;
constexpr uint32_t ERROR_NO_NETWORK = 1222;
constexpr uint32_t ERROR_CONNECTION_REFUSED = 1225;
constexpr uint32_t ERROR_HOST_UNREACHABLE = 1232;
// Only the browse service answers it: no browse master for the workgroup.
constexpr uint32_t ERROR_NO_BROWSER_SERVERS_FOUND = 6118;
constexpr uint32_t ERROR_NOT_SUPPORTED = 50;
// The program's own, in the range that the platform leaves to applications (bit 29 set): the
// network helper that served the call ended or stopped answering, or none could be started.
constexpr uint32_t ERROR_HELPER_STOPPED = 0x20000001;

}  // namespace platform
