// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/Errors.h"
#include "network/sim/SimNetwork.h"
#include "support/TempDir.h"

namespace {

using platform::NetworkBackend;

// Shares mapped into shares/, with markers beside and above them that no lookup may reach.
class SimNetworkFindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_.Write("shares/data/Suite/Client/WIN.version", "");
    directory_.MakeDirectory("shares/data/empty");
    directory_.Write("shares/hidden/Suite/Client/WIN.version", "");
    directory_.Write("shares/second/Suite/Client/WIN.version", "");
    directory_.Write("shares/outside/WIN.version", "");
    directory_.Write("WIN.version", "");
    const std::string text =
        "network N\n"
        "  domain WG\n"
        "    group G\n"
        "      server \\\\ALPHA\n"
        "        share \\\\ALPHA\\DATA dir=shares/data\n"
        "        share \\\\ALPHA\\Quenlit$ dir=shares/hidden hidden=yes\n"
        "        share \\\\ALPHA\\UNLISTED dir=shares/data listed=no\n"
        "        share \\\\ALPHA\\NODIR\n"
        "        share \\\\ALPHA\\ABSOLUTE dir=\"" + directory_.Path() + "/shares/data\"\n"
        "    server \\\\DOWN unreachable=yes\n"
        "      share \\\\DOWN\\DATA dir=shares/data\n"
        "    server \\\\SLOW delay-ms=200\n"
        "      share \\\\SLOW\\DATA dir=shares/data\n"
        "server \\\\alpha\n"
        "  share \\\\alpha\\SECOND dir=shares/second\n"
        "server \\\\..\n"
        "  share \\\\..\\.. dir=shares/data\n";
    std::string error;
    network_ = platform::sim::ParseSimNetwork(text, directory_.Path(), error);
    ASSERT_NE(network_, nullptr) << error;
  }

  TempDir directory_;
  std::unique_ptr<NetworkBackend> network_;
};

TEST_F(SimNetworkFindTest, LookupsAnswerAsThePlatformDoes) {
  static constexpr char kWithNul[] = "\\\\ALPHA\\DATA\\Suite\0\\WIN.version";
  struct Case {
    std::string pattern;
    uint32_t result;
  };
  const Case cases[] = {
      {R"(\\ALPHA\DATA\Suite\Client\WIN.version)", 0},
      {R"(\\alpha\data\Suite\Client\WIN.version)", 0},
      {R"(\\ALPHA\ABSOLUTE\Suite\Client\WIN.version)", 0},
      {R"(\\ALPHA\DATA\Suite\Client\*.version)", 0},
      {R"(\\ALPHA\DATA\Suite\Client\WIN.versio?)", 0},
      {R"(\\ALPHA\DATA\Suite\Client\*)", 0},
      {R"(\\ALPHA\DATA\Suite\Client\NONE)", platform::ERROR_FILE_NOT_FOUND},
      {R"(\\ALPHA\DATA\Suite\Nowhere\WIN.version)", platform::ERROR_PATH_NOT_FOUND},
      // The root of a share, and an empty directory, list their "." entry.
      {R"(\\ALPHA\DATA\*)", 0},
      {R"(\\ALPHA\DATA\empty\*)", 0},
      // The share itself, or a path ending in a separator, names no entry.
      {R"(\\ALPHA\DATA)", platform::ERROR_BAD_NETPATH},
      {R"(\\ALPHA\DATA\)", platform::ERROR_FILE_NOT_FOUND},
      {R"(\\ALPHA\DATA\Suite\)", platform::ERROR_FILE_NOT_FOUND},
      {R"(\\ALPHA)", platform::ERROR_BAD_NETPATH},
      {R"(\\ALPHA\)", platform::ERROR_BAD_NETPATH},
      {R"(\\)", platform::ERROR_BAD_NETPATH},
      // Separators side by side below the share count once; '/' separates as '\' does.
      {R"(\\ALPHA\DATA\\Suite\\\Client\WIN.version)", 0},
      {R"(\\ALPHA\DATA/Suite/Client/WIN.version)", 0},
      // Hidden and unlisted shares can be reached; a share without a directory holds nothing.
      {R"(\\ALPHA\Quenlit$\*)", 0},
      {R"(\\ALPHA\quenlit$\Suite\Client\WIN.version)", 0},
      {R"(\\ALPHA\UNLISTED\Suite\Client\WIN.version)", 0},
      {R"(\\ALPHA\NODIR\*)", platform::ERROR_FILE_NOT_FOUND},
      {R"(\\ALPHA\NODIR\Suite\Client\WIN.version)", platform::ERROR_PATH_NOT_FOUND},
      // Missing shares and servers, and wildcards where the platform takes none.
      {R"(\\ALPHA\NONE\*)", platform::ERROR_BAD_NET_NAME},
      {R"(\\ALPHA\\DATA\*)", platform::ERROR_BAD_NET_NAME},
      {R"(\\ALPHA\D*\*)", platform::ERROR_BAD_NET_NAME},
      {R"(\\AL*\DATA\*)", platform::ERROR_BAD_NETPATH},
      {R"(\\NOWHERE\DATA\*)", platform::ERROR_BAD_NETPATH},
      {R"(\\\ALPHA\DATA\*)", platform::ERROR_BAD_NETPATH},
      {R"(\\DOWN\DATA\*)", platform::ERROR_BAD_NETPATH},
      // The first server of a name in file order answers, wherever it stands in the tree.
      {R"(\\ALPHA\SECOND\Suite\Client\WIN.version)", platform::ERROR_BAD_NET_NAME},
      {std::string(kWithNul, sizeof kWithNul - 1), platform::ERROR_INVALID_NAME},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.pattern);
    EXPECT_EQ(network_->FindFirst(row.pattern), row.result);
  }
}

TEST_F(SimNetworkFindTest, NoLookupLeavesTheSharesDirectory) {
  // Each of these names a marker that exists on the host outside the share's directory.
  const char* escapes[] = {
      R"(\\ALPHA\DATA\..\outside\WIN.version)",
      R"(\\ALPHA\DATA\..\..\WIN.version)",
      R"(\\ALPHA\DATA\Suite\..\..\outside\WIN.version)",
      R"(\\ALPHA\DATA\Suite/../../outside/WIN.version)",
      R"(\\ALPHA\DATA\\..\outside\WIN.version)",
      R"(\\ALPHA\DATA\empty\..\..\outside\*)",
      R"(\\ALPHA\DATA\..)",
      R"(\\ALPHA\DATA\..\outside\*)",
      R"(\\ALPHA\DATA\empty\..\..\..\WIN.*)",
      R"(\\ALPHA\..\outside\WIN.version)",
      R"(\\ALPHA\..\shares\outside\WIN.version)",
      R"(\\..\..\outside\WIN.version)",
      R"(\\..\..\..\WIN.version)",
  };
  for (const char* pattern : escapes) {
    SCOPED_TRACE(pattern);
    EXPECT_NE(network_->FindFirst(pattern), 0u);
  }
  // Names that would be paths on the host are only ever names of servers.
  const std::string host = directory_.Path();
  EXPECT_EQ(network_->FindFirst("\\\\" + host + "\\WIN.version\\x"), platform::ERROR_BAD_NETPATH);
  EXPECT_EQ(network_->FindFirst("\\\\.\\shares\\outside\\WIN.version"),
            platform::ERROR_BAD_NETPATH);
  // ".." is resolved below the share and stops at it, as the platform resolves it before any
  // server is asked: these name the share's own marker, never one above it.
  EXPECT_EQ(network_->FindFirst(R"(\\ALPHA\DATA\..\..\Suite\Client\WIN.version)"), 0u);
  EXPECT_EQ(network_->FindFirst(R"(\\ALPHA\DATA\empty\..\.\Suite/x/../Client\WIN.version)"), 0u);
  // A server and a share named ".." are found by name and still stay in their directory.
  EXPECT_EQ(network_->FindFirst(R"(\\..\..\Suite\Client\WIN.version)"), 0u);
}

TEST_F(SimNetworkFindTest, LookupsOnADelayedServerWaitFirst) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(network_->FindFirst(R"(\\SLOW\DATA\Suite\Client\WIN.version)"), 0u);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
}

}  // namespace
