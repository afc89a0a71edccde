// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <libsmbclient.h>

#include <cerrno>
#include <string>
#include <vector>

#include "network/smb/NonDiskShares.h"

// What the backend keeps of its listings to answer lookups below IPC and printer shares; no
// server is needed.
namespace {

using platform::smb::DirectoryEntry;
using platform::smb::NonDiskShares;

TEST(NonDiskShares, OnlyWhatTheLatestListingOfAServerSaid) {
  NonDiskShares shares;
  shares.Learn("Alpha", {{SMBC_IPC_SHARE, "IPC$", ""},
                         {SMBC_PRINTER_SHARE, "Laser", ""},
                         {SMBC_FILE_SHARE, "Data", ""}});
  EXPECT_EQ(shares.ErrorBelow("ALPHA", "ipc$"), ENOENT);
  EXPECT_EQ(shares.ErrorBelow("alpha", "LASER"), EACCES);
  EXPECT_EQ(shares.ErrorBelow("Alpha", "Data"), 0);
  EXPECT_EQ(shares.ErrorBelow("Beta", "IPC$"), 0);

  shares.Learn("ALPHA", {{SMBC_FILE_SHARE, "Laser", ""}});
  EXPECT_EQ(shares.ErrorBelow("Alpha", "IPC$"), 0);
  EXPECT_EQ(shares.ErrorBelow("Alpha", "Laser"), 0);
}

TEST(NonDiskShares, KeepsABoundedNumberOfServersForgettingTheOldestFirst) {
  NonDiskShares shares;
  const std::vector<DirectoryEntry> ipc = {{SMBC_IPC_SHARE, "IPC$", ""}};
  for (size_t index = 0; index <= NonDiskShares::kServersKept; ++index)
    shares.Learn("S" + std::to_string(index), ipc);
  EXPECT_EQ(shares.ErrorBelow("S0", "IPC$"), 0);
  EXPECT_EQ(shares.ErrorBelow("S1", "IPC$"), ENOENT);
  EXPECT_EQ(shares.ErrorBelow("S" + std::to_string(NonDiskShares::kServersKept), "IPC$"), ENOENT);
}

}  // namespace
