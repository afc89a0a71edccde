// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/Errors.h"
#include "system/ShareService.h"
#include "support/FakeNetwork.h"

namespace {

using platform::NetApiBufferFreeProc;
using platform::NetShareEnum9xProc;
using platform::NetShareEnumNTProc;

constexpr uint32_t kInvalidLevel = 124;

class ShareServiceTest : public ::testing::Test {
 protected:
  ShareServiceTest() : service(network) {}
  FakeNetwork network;
  platform::ShareService service;
};

TEST_F(ShareServiceTest, LibrariesAndFunctionsAreFoundByName) {
  EXPECT_EQ(service.LoadLibrary("mpr.dll"), nullptr);
  EXPECT_EQ(service.LoadLibrary(""), nullptr);
  auto netapi = service.LoadLibrary("NETAPI32.DLL");
  ASSERT_NE(netapi, nullptr);
  EXPECT_NE(netapi->GetProcAddress("NetShareEnum"), nullptr);
  EXPECT_NE(netapi->GetProcAddress("NetApiBufferFree"), nullptr);
  EXPECT_EQ(netapi->GetProcAddress("netshareenum"), nullptr);
  EXPECT_EQ(netapi->GetProcAddress("NetServerEnum"), nullptr);
  auto svrapi = service.LoadLibrary("svrapi.dll");
  ASSERT_NE(svrapi, nullptr);
  EXPECT_NE(svrapi->GetProcAddress("NetShareEnum"), nullptr);
  EXPECT_EQ(svrapi->GetProcAddress("NetApiBufferFree"), nullptr);
}

TEST_F(ShareServiceTest, NTFormResumesAndFreesEachBuffer) {
  network.SetSharesNT(u"\\\\SRV", {{u"ADMIN$", u"C$", u"Quenlith", u"d\u00e9p\u00f4t", u"IPC$"}, 2, {}});
  auto library = service.LoadLibrary("netapi32.dll");
  ASSERT_NE(library, nullptr);
  const auto& shareEnum = *static_cast<const NetShareEnumNTProc*>(library->GetProcAddress("NetShareEnum"));
  const auto& bufferFree =
      *static_cast<const NetApiBufferFreeProc*>(library->GetProcAddress("NetApiBufferFree"));

  std::vector<std::u16string> names;
  std::vector<uint32_t> results;
  uint32_t resume = 0;
  for (int guard = 0; guard < 10; ++guard) {
    uint8_t* buffer = nullptr;
    uint32_t read = 0, total = 0;
    const uint32_t result =
        shareEnum(u"\\\\SRV", 0, &buffer, platform::MAX_PREFERRED_LENGTH, &read, &total, &resume);
    results.push_back(result);
    if (result != platform::ERROR_SUCCESS && result != platform::ERROR_MORE_DATA) break;
    const auto* records = reinterpret_cast<const platform::ShareInfo0*>(buffer);
    for (uint32_t index = 0; index < read; ++index) names.emplace_back(records[index].netname);
    EXPECT_EQ(bufferFree(buffer), 0u);
    if (result == platform::ERROR_SUCCESS) break;
  }
  EXPECT_EQ(results, (std::vector<uint32_t>{234, 234, 0}));
  EXPECT_EQ(names, (std::vector<std::u16string>{u"ADMIN$", u"C$", u"Quenlith", u"d\u00e9p\u00f4t", u"IPC$"}));
  std::vector<uint32_t> resumes;
  for (const auto& call : network.ShareCallsNT()) {
    EXPECT_EQ(call.server, u"\\\\SRV");
    resumes.push_back(call.resumeHandle);
  }
  EXPECT_EQ(resumes, (std::vector<uint32_t>{0, 2, 4}));
}

TEST_F(ShareServiceTest, NTFormErrorsDeliverNothing) {
  network.SetSharesNT(u"\\\\DOWN", {{u"X"}, SIZE_MAX, {53, 53, {}}});
  network.SetSharesNT(u"\\\\EMPTY", {});
  auto library = service.LoadLibrary("netapi32.dll");
  const auto& shareEnum = *static_cast<const NetShareEnumNTProc*>(library->GetProcAddress("NetShareEnum"));
  struct Case {
    const char16_t* server;
    uint32_t level;
    uint32_t expected;
  };
  const std::vector<Case> cases = {
      {u"\\\\DOWN", 0, 53},
      {u"\\\\EMPTY", 1, kInvalidLevel},
      {u"\\\\EMPTY", 0, 0},
  };
  for (const Case& row : cases) {
    uint8_t* buffer = reinterpret_cast<uint8_t*>(&buffer);
    uint32_t read = 99, total = 99, resume = 0;
    EXPECT_EQ(
        shareEnum(row.server, row.level, &buffer, platform::MAX_PREFERRED_LENGTH, &read, &total, &resume),
        row.expected);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(read, 0u);
  }
}

TEST_F(ShareServiceTest, NinetyFiveFormPacksFixedRecords) {
  auto library = service.LoadLibrary("svrapi.dll");
  const auto& shareEnum = *static_cast<const NetShareEnum9xProc*>(library->GetProcAddress("NetShareEnum"));
  std::vector<std::string> many;
  for (int index = 0; index < 25; ++index) many.push_back("SHARE" + std::to_string(index));
  struct Case {
    const char* name;
    FakeNetwork::Shares9x shares;
    int16_t level;
    uint32_t result;
    uint16_t read;
    uint16_t available;
    std::vector<std::string> names;  // read back with strnlen 13
  };
  const std::vector<Case> cases = {
      {"names of 12, 13 and 14 bytes",
       {{"TWELVE_CHARS", "THIRTEEN_CHAR", "FOURTEEN_CHARS"}, 0, 0},
       50,
       0,
       3,
       3,
       {"TWELVE_CHARS", "THIRTEEN_CHAR", "FOURTEEN_CHAR"}},
      {"more names than the 840 bytes hold",
       {many, 0, 0},
       50,
       platform::ERROR_MORE_DATA,
       20,
       25,
       std::vector<std::string>(many.begin(), many.begin() + 20)},
      {"the server reports more than it sent", {{"A"}, 9, platform::ERROR_MORE_DATA}, 50, 234, 1, 9, {"A"}},
      {"no shares", {{}, 0, 0}, 50, 0, 0, 0, {}},
      {"a service error", {{"A"}, 0, 2102}, 50, 2102, 0, 0, {}},
      {"another level", {{"A"}, 0, 0}, 1, kInvalidLevel, 0, 0, {}},
  };
  for (const Case& row : cases) {
    network.SetShares9x(R"(\\SRV)", row.shares);
    char buffer[840];
    std::memset(buffer, 0x5A, sizeof buffer);
    uint16_t read = 99, available = 99;
    EXPECT_EQ(shareEnum(R"(\\SRV)", row.level, buffer, sizeof buffer, &read, &available), row.result)
        << row.name;
    EXPECT_EQ(read, row.read) << row.name;
    EXPECT_EQ(available, row.available) << row.name;
    std::vector<std::string> names;
    for (uint16_t index = 0; index < std::min<uint16_t>(read, 20); ++index) {
      const char* field = buffer + index * sizeof(platform::ShareInfo50);
      names.emplace_back(field, strnlen(field, 13));
    }
    EXPECT_EQ(names, row.names) << row.name;
  }
  EXPECT_EQ(network.ShareCalls9x().size(), 5u);  // the wrong level never reaches the network
}

TEST_F(ShareServiceTest, NinetyFiveFormNeverWritesBeyondTheBuffer) {
  network.SetShares9x(R"(\\SRV)", {{"A", "B", "C"}, 0, 0});
  auto library = service.LoadLibrary("svrapi.dll");
  const auto& shareEnum = *static_cast<const NetShareEnum9xProc*>(library->GetProcAddress("NetShareEnum"));
  char buffer[100];
  std::memset(buffer, 0x5A, sizeof buffer);
  uint16_t read = 0, available = 0;
  EXPECT_EQ(shareEnum(R"(\\SRV)", 50, buffer, 90, &read, &available), platform::ERROR_MORE_DATA);
  EXPECT_EQ(read, 2);
  EXPECT_EQ(available, 3);
  for (size_t index = 84; index < sizeof buffer; ++index) EXPECT_EQ(buffer[index], 0x5A) << index;
}

}  // namespace
