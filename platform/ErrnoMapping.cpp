// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ErrnoMapping.h"

#include <cerrno>

#include "platform/Errors.h"

namespace platform {

uint32_t ErrorFromErrno(int error, uint32_t fallback) {
  switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ELOOP:
    case EINVAL: return ERROR_INVALID_NAME;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENODEV:
    case ENXIO: return ERROR_BAD_NET_NAME;
    case ETIMEDOUT:
    case ETIME: return ERROR_SEM_TIMEOUT;
    case ECONNREFUSED: return ERROR_CONNECTION_REFUSED;
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EHOSTDOWN: return ERROR_HOST_UNREACHABLE;
    case ECONNRESET:
    case EPIPE:
    case ECONNABORTED: return ERROR_NETNAME_DELETED;
    case ENETDOWN: return ERROR_NO_NETWORK;
    case ENOTSUP: return ERROR_NOT_SUPPORTED;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EDEADLK:
    case ENOLCK: return ERROR_LOCK_VIOLATION;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ERROR_DISK_FULL;
    default: return fallback;
  }
}

}  // namespace platform
