// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/Errors.h"
#include "network/sim/SimNetwork.h"
#include "network/smb/SmbNetwork.h"
#include "harness/SmbServer.h"

// The same lookups against a simulated share and a real smbd that serve the same directory: a
// location that one backend proves and the other refuses would make a search or a typed
// location depend on which network the program was started with.
namespace {

TEST(UncRules, BothBackendsAnswerEveryPathAlike) {
  if (!smbtest::IsRoot()) GTEST_SKIP() << "needs root: addresses on lo and smbd on port 445";
  smbtest::SmbServer server{{{"data", smbtest::ShareAccess::Guest}}};
  std::string error;
  ASSERT_TRUE(server.Start(error)) << error;
  const std::string directory = server.ShareDirectory("data");
  smbtest::WriteFile(directory + "/Suite/Client/WIN.version", "1");
  smbtest::WriteFile(directory + "/x", "1");

  platform::gate::SmbOptions options;
  options.discovery = platform::gate::ServerDiscovery::Off;  // no multicast on a real interface
  const auto smb = platform::smb::CreateSmbNetwork(error, options);
  ASSERT_TRUE(smb) << error;
  const std::string host = server.Address();
  const auto sim = platform::sim::ParseSimNetwork(
      "server \\\\" + host + "\n  share \\\\" + host + "\\data dir=\"" + directory + "\"\n", "/",
      error);
  ASSERT_TRUE(sim) << error;

  struct Case {
    const char* name;
    std::string path;
    uint32_t expected;
  };
  const std::string root = "\\\\" + host;
  const std::string data = root + "\\data";
  const Case cases[] = {
      {"forward slashes separate", data + "\\Suite/Client/WIN.version", platform::ERROR_SUCCESS},
      {"forward slashes all the way", "\\\\" + host + "/data/Suite/Client/WIN.*",
       platform::ERROR_SUCCESS},
      {"an empty share name", root + "\\\\data\\x", platform::ERROR_BAD_NET_NAME},
      {"the share itself", data, platform::ERROR_BAD_NETPATH},
      {"the server itself", root, platform::ERROR_BAD_NETPATH},
      {"repeated separators below the share", data + "\\\\Suite\\/Client\\WIN.version",
       platform::ERROR_SUCCESS},
      {"a trailing separator", data + "\\Suite\\", platform::ERROR_FILE_NOT_FOUND},
      {"dot-dot back into the share", data + "\\Suite\\..\\x", platform::ERROR_SUCCESS},
      {"dot-dot after a forward slash", data + "\\Suite/../x", platform::ERROR_SUCCESS},
      {"dot-dot stops at the share", data + "\\..\\..\\Suite\\Client\\WIN.version", platform::ERROR_SUCCESS},
      {"dot-dot above the share stays at the share", data + "\\Suite\\..\\..\\..\\x", platform::ERROR_SUCCESS},
      {"dot components", data + "\\.\\Suite\\.\\Client/./WIN.version", platform::ERROR_SUCCESS},
      {"a dot last", data + "\\Suite\\Client\\WIN.version\\.", platform::ERROR_SUCCESS},
      {"dot-dot back to the share alone", data + "\\Suite\\..", platform::ERROR_BAD_NETPATH},
      {"a wildcard after dot-dot", data + "\\Suite\\Client\\..\\Client\\WIN.*", platform::ERROR_SUCCESS},
      {"a NUL byte", data + std::string("\\Suite\0\\x", 9), platform::ERROR_INVALID_NAME},
      {"a missing file", data + "\\Suite\\Client\\NONE", platform::ERROR_FILE_NOT_FOUND},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.name) + ": " + test.path);
    EXPECT_EQ(sim->FindFirst(test.path), test.expected) << "simulated";
    EXPECT_EQ(smb->FindFirst(test.path), test.expected) << "smbd";
  }
}

}  // namespace
