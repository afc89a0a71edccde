// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/ErrnoMapping.h"
#include "platform/Errors.h"

// One errno table for the host's files and the network: the codes it knows are the same for
// every caller, and only what it does not know takes the caller's fallback.
namespace {

TEST(ErrnoMapping, KnownErrorsMapAlikeAndTheRestTakeTheCallersFallback) {
  struct Case {
    int error;
    uint32_t fallback;
    uint32_t expected;
  };
  const Case cases[] = {
      {0, platform::ERROR_BAD_NETPATH, platform::ERROR_SUCCESS},
      {ENOENT, platform::ERROR_PATH_NOT_FOUND, platform::ERROR_FILE_NOT_FOUND},
      {ENOENT, platform::ERROR_BAD_NETPATH, platform::ERROR_FILE_NOT_FOUND},
      {ELOOP, platform::ERROR_BAD_NETPATH, platform::ERROR_INVALID_NAME},
      {ETIMEDOUT, platform::ERROR_PATH_NOT_FOUND, platform::ERROR_SEM_TIMEOUT},
      {EHOSTDOWN, platform::ERROR_BAD_NETPATH, platform::ERROR_HOST_UNREACHABLE},
      {EIO, platform::ERROR_PATH_NOT_FOUND, platform::ERROR_PATH_NOT_FOUND},
      {EIO, platform::ERROR_BAD_NETPATH, platform::ERROR_BAD_NETPATH},
      {EAGAIN, platform::ERROR_BAD_NETPATH, platform::ERROR_BAD_NETPATH},
      {EBUSY, platform::ERROR_BAD_NETPATH, platform::ERROR_SHARING_VIOLATION},
      {EMFILE, platform::ERROR_BAD_NETPATH, platform::ERROR_TOO_MANY_OPEN_FILES},
      {ENOSPC, platform::ERROR_PATH_NOT_FOUND, platform::ERROR_DISK_FULL},
      {EISDIR, platform::ERROR_PATH_NOT_FOUND, platform::ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(platform::ErrorFromErrno(c.error, c.fallback), c.expected);
  }
}

}  // namespace
