// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "platform/ErrorText.h"
#include "platform/Errors.h"

// What the user reads for each code: a code that has words must never fall back to its number,
// and two codes that mean different things must not read alike.
namespace {

using namespace platform;

TEST(ErrorTextTest, EveryKnownCodeHasItsOwnWords) {
  struct Case {
    uint32_t code;
    const char* words;
  };
  const Case cases[] = {
      {ERROR_SUCCESS, "no error"},
      {ERROR_FILE_NOT_FOUND, "the file was not found"},
      {ERROR_PATH_NOT_FOUND, "the path was not found"},
      {ERROR_ACCESS_DENIED, "access was denied"},
      {ERROR_INVALID_HANDLE, "the listing was no longer open"},
      {ERROR_NOT_ENOUGH_MEMORY, "there was not enough memory"},
      {ERROR_NOT_SUPPORTED, "the request is not supported"},
      {ERROR_BAD_NETPATH, "the network path was not found"},
      {ERROR_NETNAME_DELETED, "the network connection was closed"},
      {ERROR_BAD_NET_NAME, "the network name cannot be found"},
      {ERROR_INVALID_PARAMETER, "the request was not valid"},
      {ERROR_SEM_TIMEOUT, "no answer came in time"},
      {ERROR_INVALID_NAME, "the name is not valid"},
      {ERROR_FILENAME_EXCED_RANGE, "the name is too long"},
      {ERROR_NOT_CONTAINER, "it holds nothing that can be listed"},
      {ERROR_EXTENDED_ERROR, "the network provider reported an error"},
      {ERROR_NO_NETWORK, "the network is not present or not started"},
      {ERROR_CONNECTION_REFUSED, "the connection was refused"},
      {ERROR_HOST_UNREACHABLE, "the network location cannot be reached"},
      {ERROR_NO_BROWSER_SERVERS_FOUND, "no browse master answered"},
      {ERROR_UNEXP_NET_ERR, "an unexpected network error occurred"},
      // Codes without words of their own are named by their number.
      {ERROR_MORE_DATA, "error 234"},
      {4294967295u, "error 4294967295"},
  };
  for (const Case& row : cases) EXPECT_EQ(ErrorText(row.code), row.words) << row.code;
}

}  // namespace
