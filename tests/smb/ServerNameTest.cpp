// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/TextConversion.h"
#include "network/gate/HostReachability.h"
#include "network/smb/SmbBackend.h"
#include "platform/Errors.h"

// The share services are handed a server's name as the caller wrote it. Only a name that names a
// server alone reaches the gate: anything else would be looked up as a host name of its own
// (by broadcast, and with discovery on by a whole discovery window) only to fail.
namespace {

class RecordingGate : public platform::gate::HostReachability {
 public:
  explicit RecordingGate(std::vector<std::string>& asked) : asked_(asked) {}
  // Nothing is reachable, so that no test here sends a packet.
  uint32_t Check(const std::string& host, std::string*) override {
    asked_.push_back(host);
    return platform::ERROR_BAD_NETPATH;
  }
  void Learn(const std::string&, const std::string&) override {}
  std::string NotFoundReport(const std::string&) override { return {}; }

 private:
  std::vector<std::string>& asked_;
};

TEST(ServerName, OnlyANameThatNamesAServerAloneIsLookedUp) {
  struct Case {
    const char* name;
    std::string server;
    std::vector<std::string> asked;
  };
  const Case cases[] = {
      {"a server's remote name", "\\\\ALPHA", {"ALPHA"}},
      {"a bare server name", "ALPHA", {"ALPHA"}},
      {"a share below it", "\\\\ALPHA\\Quenlith", {}},
      {"a share behind a forward slash", "\\\\ALPHA/Quenlith", {}},
      {"a trailing separator", "\\\\ALPHA\\", {}},
      {"one backslash", "\\ALPHA", {}},
      {"no name", "\\\\", {}},
  };
  platform::gate::SmbOptions options;
  options.discovery = platform::gate::ServerDiscovery::Off;
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> asked;
    platform::smb::SmbBackend backend(options, std::make_unique<RecordingGate>(asked));
    ASSERT_EQ(backend.InitializationError(), "");
    platform::ShareBatchNT wide;
    EXPECT_EQ(backend.ShareEnumNT(platform::WideFromNarrow(row.server), 0, wide).result,
              platform::ERROR_BAD_NETPATH);
    platform::ShareBatch9x narrow;
    EXPECT_EQ(backend.ShareEnum9x(row.server, narrow).result, platform::ERROR_BAD_NETPATH);
    std::vector<std::string> twice = row.asked;
    twice.insert(twice.end(), row.asked.begin(), row.asked.end());
    EXPECT_EQ(asked, twice);
  }
}

}  // namespace
