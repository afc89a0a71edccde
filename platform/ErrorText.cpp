// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ErrorText.h"

#include "platform/Errors.h"

namespace platform {

std::string ErrorText(uint32_t code) {
  switch (code) {
    case ERROR_SUCCESS: return "no error";
    case ERROR_FILE_NOT_FOUND: return "the file was not found";
    case ERROR_PATH_NOT_FOUND: return "the path was not found";
    case ERROR_ACCESS_DENIED: return "access was denied";
    case ERROR_TOO_MANY_OPEN_FILES: return "too many files are open";
    case ERROR_INVALID_HANDLE: return "the listing was no longer open";
    case ERROR_NOT_ENOUGH_MEMORY: return "there was not enough memory";
    case ERROR_WRITE_PROTECT: return "the medium is write-protected";
    case ERROR_CRC: return "the device could not read or write the data";
    case ERROR_GEN_FAILURE: return "the device failed";
    case ERROR_SHARING_VIOLATION: return "it is in use by another program";
    case ERROR_LOCK_VIOLATION: return "it is locked by another program";
    case ERROR_FILE_EXISTS: return "it exists already";
    case ERROR_DISK_FULL: return "there is no room left on the disk";
    case ERROR_NOT_SUPPORTED: return "the request is not supported";
    case ERROR_BAD_NETPATH: return "the network path was not found";
    case ERROR_UNEXP_NET_ERR: return "an unexpected network error occurred";
    case ERROR_NETNAME_DELETED: return "the network connection was closed";
    case ERROR_BAD_DEV_TYPE: return "the network resource is not a disk";
    case ERROR_BAD_NET_NAME: return "the network name cannot be found";
    case ERROR_INVALID_PARAMETER: return "the request was not valid";
    case ERROR_SEM_TIMEOUT: return "no answer came in time";
    case ERROR_INVALID_NAME: return "the name is not valid";
    case ERROR_FILENAME_EXCED_RANGE: return "the name is too long";
    case ERROR_NOT_CONTAINER: return "it holds nothing that can be listed";
    case ERROR_EXTENDED_ERROR: return "the network provider reported an error";
    case ERROR_NO_NETWORK: return "the network is not present or not started";
    case ERROR_CONNECTION_REFUSED: return "the connection was refused";
    case ERROR_HOST_UNREACHABLE: return "the network location cannot be reached";
    case ERROR_NO_BROWSER_SERVERS_FOUND: return "no browse master answered";
    case ERROR_HELPER_STOPPED: return "the network helper stopped answering";
    default: return "error " + std::to_string(code);
  }
}

}  // namespace platform
