// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "platform/Errors.h"
#include "network/smb/SmbNetwork.h"
#include "harness/SmbServer.h"

// File lookup on UNC paths against real smbd on loopback: found, missing, wildcards, denied,
// and names that must stay inside their component of the request.
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Looks up files by UNC path on two real smbd servers on loopback and checks the error code each
// lookup returns. The suite starts both servers and one shared backend once, keeps them behind a
// static pointer, and each test passes through a check for root and for a recorded start error
// before it touches them. The near server holds the files for ordinary lookups; the far one holds
// a file of its own, so success on that path tells which host answered. The two timeout tests
// create their own backends with explicit limits.
struct Servers {
  smbtest::SmbServer near{{{"data", smbtest::ShareAccess::Guest},
                           {"my share", smbtest::ShareAccess::Guest},
                           {"empty", smbtest::ShareAccess::Guest},
                           {"private", smbtest::ShareAccess::AliceOnly}}};
  smbtest::SmbServer far{{{"data", smbtest::ShareAccess::Guest}}};
  // Declared after the servers, so it is destroyed before them: members go in reverse order.
  std::unique_ptr<platform::NetworkBackend> backend;
};

class FindFirstTest : public testing::Test {
 protected:
  // Failures here are only recorded in startError_, and SetUp turns them into a failure of each
  // test. Without root nothing is created and servers_ stays null.
  static void SetUpTestSuite() {
    if (!smbtest::IsRoot()) return;
    servers_ = new Servers;
    std::string error;
    if (!servers_->near.Start(error) || !servers_->far.Start(error)) {
      startError_ = error;
      return;
    }
    const std::string data = servers_->near.ShareDirectory("data");
    smbtest::WriteFile(data + "/Suite/Client/WIN.version", "1");
    // A directory with the marker's name, to show that a lookup matches any kind of entry and not
    // just regular files.
    smbtest::MakeDirectories(data + "/Suite/Folder/WIN.version");
    smbtest::MakeDirectories(data + "/Empty");
    // These three names hold characters with a meaning in URLs. On disk they are literal: a lookup
    // that decoded "%41" would ask for "PercentA", which does not exist, and fail.
    smbtest::WriteFile(data + "/Hash#Dir/WIN.version", "1");
    smbtest::WriteFile(data + "/Percent%41/WIN.version", "1");
    smbtest::WriteFile(data + "/At@Sign/WIN.version", "1");
    smbtest::MakeDirectories(data + "/we");
    smbtest::WriteFile(servers_->near.ShareDirectory("my share") + "/a b/WIN.version", "1");
    smbtest::WriteFile(servers_->near.ShareDirectory("private") + "/WIN.version", "1");
    // Only the far server holds this file: a lookup that finds it there was redirected.
    smbtest::WriteFile(servers_->far.ShareDirectory("data") + "/Only/Far/WIN.version", "1");
    platform::gate::SmbOptions options;
    options.discovery = platform::gate::ServerDiscovery::Off;  // no multicast on a real interface
    servers_->backend = platform::smb::CreateSmbNetwork(error, options);
    if (!servers_->backend) startError_ = error;
  }

  static void TearDownTestSuite() {
    // Without root the pointer is still null, and deleting null does nothing.
    delete servers_;
    servers_ = nullptr;
  }

  void SetUp() override {
    // This check has to come first: without root startError_ is empty too, so the next line would
    // pass and the test would go on to use a null servers_.
    if (!smbtest::IsRoot()) GTEST_SKIP() << "needs root: addresses on lo and smbd on port 445";
    ASSERT_TRUE(startError_.empty()) << startError_;
  }

  // Dereferences servers_ unchecked, so it may be called only from a test whose SetUp passed.
  static uint32_t Find(const std::string& path) { return servers_->backend->FindFirst(path); }
  // Comes with the leading backslashes, whereas Far() is the bare address, so that tests can put
  // text in front of it or place it in a later component.
  static std::string Near() { return "\\\\" + servers_->near.Address(); }
  static std::string Far() { return servers_->far.Address(); }

  static Servers* servers_;
  static std::string startError_;
};

Servers* FindFirstTest::servers_ = nullptr;
std::string FindFirstTest::startError_;

TEST_F(FindFirstTest, AnswersLikeAFindFirstFileLookup) {
  struct Case {
    const char* name;
    std::string path;
    uint32_t expected;
  };
  const std::string data = Near() + "\\data";
  // The codes separate three kinds of miss: ERROR_FILE_NOT_FOUND when the directory exists but the
  // entry does not, ERROR_PATH_NOT_FOUND when the directory itself is missing, and
  // ERROR_BAD_NETPATH when the path stops at the server or the share.
  const Case cases[] = {
      {"marker file", data + "\\Suite\\Client\\WIN.version", platform::ERROR_SUCCESS},
      {"marker missing", data + "\\Suite\\Client\\Other.version", platform::ERROR_FILE_NOT_FOUND},
      {"a directory bearing the marker's name", data + "\\Suite\\Folder\\WIN.version",
       platform::ERROR_SUCCESS},
      {"star", data + "\\Suite\\Client\\*.version", platform::ERROR_SUCCESS},
      {"question mark", data + "\\Suite\\Client\\WIN.versio?", platform::ERROR_SUCCESS},
      {"wildcards ignore case", data + "\\Suite\\Client\\win.VER*", platform::ERROR_SUCCESS},
      {"star matching nothing", data + "\\Suite\\Client\\*.txt", platform::ERROR_FILE_NOT_FOUND},
      {"star in an empty directory finds its own entry", data + "\\Empty\\*",
       platform::ERROR_SUCCESS},
      {"star in a missing directory", data + "\\Missing\\*", platform::ERROR_PATH_NOT_FOUND},
      {"star at the root of an empty share", Near() + "\\empty\\*", platform::ERROR_SUCCESS},
      {"named entry in an empty share", Near() + "\\empty\\WIN.version",
       platform::ERROR_FILE_NOT_FOUND},
      {"repeated backslashes count as one", data + "\\\\Suite\\\\Client\\WIN.version",
       platform::ERROR_SUCCESS},
      {"trailing backslash names no entry", data + "\\Suite\\Client\\",
       platform::ERROR_FILE_NOT_FOUND},
      {"a share alone names no entry", data, platform::ERROR_BAD_NETPATH},
      {"a server alone names no entry", Near(), platform::ERROR_BAD_NETPATH},
      {"blanks in share and folder", Near() + "\\my share\\a b\\WIN.version",
       platform::ERROR_SUCCESS},
      {"guest in a share for alice only", Near() + "\\private\\WIN.version",
       platform::ERROR_ACCESS_DENIED},
      {"literal hash sign", data + "\\Hash#Dir\\WIN.version", platform::ERROR_SUCCESS},
      {"literal percent sign", data + "\\Percent%41\\WIN.version", platform::ERROR_SUCCESS},
      {"literal at sign", data + "\\At@Sign\\WIN.version", platform::ERROR_SUCCESS},
  };
  for (const Case& test : cases)
    EXPECT_EQ(Find(test.path), test.expected) << test.name << ": " << test.path;
  // Kept out of the table because just the failure is required here, not a particular code.
  EXPECT_NE(Find(Near() + "\\missing-share\\x\\WIN.version"), platform::ERROR_SUCCESS);
}

TEST_F(FindFirstTest, NoComponentOfATypedLocationReachesAnotherHost) {
  const std::string tail = "\\data\\Only\\Far\\WIN.version";
  // The control for the loop below: if the plain address did not find the file, every "not
  // success" there would hold without proving anything.
  ASSERT_EQ(Find("\\\\" + Far() + tail), platform::ERROR_SUCCESS) << "the far server holds the file";
  const std::string paths[] = {
      "\\\\guest@" + Far() + tail,
      "\\\\WORKGROUP;guest@" + Far() + tail,
      "\\\\" + Far() + ":445" + tail,
      "\\\\%31%32%37" + Far().substr(3) + tail,
      Near() + "\\data@" + Far() + "\\Only\\Far\\WIN.version",
      Near() + "\\data\\..\\..\\" + Far() + tail,
      // Unencoded, "?" and "#" would end the path at "we", a directory that exists.
      Near() + "\\data\\we?x=1",
      Near() + "\\data\\we#x\\y",
  };
  for (const std::string& path : paths)
    EXPECT_NE(Find(path), platform::ERROR_SUCCESS) << path;
}

TEST_F(FindFirstTest, UnreachableHostsFailWithinTheBound) {
  smbtest::LoopbackAddress refused;
  smbtest::SilentAddress silent;
  ASSERT_FALSE(refused.Address().empty());
  ASSERT_TRUE(silent.Ready());
  platform::gate::SmbOptions options;
  options.connectTimeoutMilliseconds = 1000;
  options.discovery = platform::gate::ServerDiscovery::Off;
  std::string error;
  const auto backend = platform::smb::CreateSmbNetwork(error, options);
  ASSERT_TRUE(backend) << error;

  auto started = Clock::now();
  EXPECT_EQ(backend->FindFirst("\\\\" + refused.Address() + "\\data\\WIN.version"),
            platform::ERROR_CONNECTION_REFUSED);
  // A refusal is an answer, so it must come back well before the 1000 ms connect timeout.
  EXPECT_LT(Clock::now() - started, 500ms);

  started = Clock::now();
  EXPECT_EQ(backend->FindFirst("\\\\" + silent.Address() + "\\data\\WIN.version"),
            platform::ERROR_SEM_TIMEOUT);
  const auto first = Clock::now() - started;
  // The lower limit shows that the timeout was really waited for, the upper one that it was not
  // spent several times over; both leave some room around 1000 ms.
  EXPECT_GE(first, 900ms);
  EXPECT_LT(first, 2500ms);
  // The verdict is kept: the next probes of the same host during a search cost nothing.
  started = Clock::now();
  // Another share on the same address: the kept verdict belongs to the host, not to the path.
  EXPECT_EQ(backend->FindFirst("\\\\" + silent.Address() + "\\Quenlith\\WIN.version"),
            platform::ERROR_SEM_TIMEOUT);
  EXPECT_LT(Clock::now() - started, 100ms);
}

TEST_F(FindFirstTest, AServerThatAcceptsAndNeverAnswersCostsTheRequestTimeout) {
  smbtest::SilentListener listener;
  ASSERT_TRUE(listener.Ready());
  platform::gate::SmbOptions options;
  // The connection succeeds here, so the connect timeout does not end the wait; this limit does.
  // The 5 s bound below leaves room beyond a single 1500 ms wait.
  options.requestTimeoutMilliseconds = 1500;
  options.discovery = platform::gate::ServerDiscovery::Off;
  std::string error;
  const auto backend = platform::smb::CreateSmbNetwork(error, options);
  ASSERT_TRUE(backend) << error;
  const auto started = Clock::now();
  EXPECT_NE(backend->FindFirst("\\\\" + listener.Address() + "\\data\\WIN.version"),
            platform::ERROR_SUCCESS);
  EXPECT_LT(Clock::now() - started, 5s);
}

}  // namespace
