// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/Errors.h"
#include "base/TextConversion.h"
#include "network/remote/RemoteBackend.h"
#include "network/smb/SmbNetwork.h"
#include "harness/SmbServer.h"

// The real network helper on real smbd: it answers every call exactly as the SMB backend does in
// the program's own process, and a helper killed or frozen in the middle of a call costs that
// call alone.
namespace {

using namespace std::chrono_literals;
using platform::remote::RemoteBackend;
using platform::remote::RemoteOptions;

platform::gate::SmbOptions Bounds() {
  platform::gate::SmbOptions options;
  options.connectTimeoutMilliseconds = 1000;
  options.discovery = platform::gate::ServerDiscovery::Off;  // no multicast on a real interface
  return options;
}

RemoteOptions HelperOptions(size_t helpers) {
  RemoteOptions options;
  options.network = Bounds();
  options.helperProgram = TOLLVANE_NETWORK_HELPER;
  options.searchHelpers = helpers;
  return options;
}

// Everything a level's cursor hands out, as one text.
std::string ReadLevel(platform::NetworkBackend& backend, const platform::NetEntry& parent) {
  std::unique_ptr<platform::EnumCursor> cursor;
  const platform::CallStatus opened = backend.OpenEnum(&parent, cursor);
  std::string text = "open " + std::to_string(opened.result) + "/" +
                     std::to_string(opened.lastError) + "\n";
  for (int item = 0; cursor && item < 1000; ++item) {
    platform::NetEntry entry;
    const platform::CallStatus status = cursor->Next(entry);
    text += std::to_string(status.result) + " ";
    if (status.result == 0)
      text += std::to_string(entry.displayType) + " " + std::to_string(entry.type) + " " +
              std::to_string(entry.usage) + " " + entry.remoteName + " [" + entry.comment + "] " +
              entry.provider + " " + entry.backendKey;
    text += "\n";
    if (status.result != 0 && status.result != platform::kEndOfBatch) break;
  }
  return text;
}

bool Gone(pid_t process) { return ::kill(process, 0) != 0 && errno == ESRCH; }

class NetworkHelperTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!smbtest::IsRoot()) GTEST_SKIP() << "needs root: addresses on lo and smbd on port 445";
    for (auto* server : {&first_, &second_}) {
      *server = std::make_unique<smbtest::SmbServer>(std::vector<smbtest::ShareDefinition>{
          {"Quenlith", smbtest::ShareAccess::Guest},
          {"Tools", smbtest::ShareAccess::Guest},
          {"private", smbtest::ShareAccess::AliceOnly}});
      std::string error;
      ASSERT_TRUE((*server)->Start(error)) << error;
      smbtest::WriteFile((*server)->ShareDirectory("Quenlith") + "/Suite/Client/WIN.version", "1");
      smbtest::MakeDirectories((*server)->ShareDirectory("Tools") + "/Empty");
    }
  }

  std::string Marker(const smbtest::SmbServer& server) const {
    return server.Unc("Quenlith") + "\\Suite\\Client\\WIN.version";
  }

  std::unique_ptr<smbtest::SmbServer> first_;
  std::unique_ptr<smbtest::SmbServer> second_;
};

TEST_F(NetworkHelperTest, AnswersEveryCallAsTheBackendInProcess) {
  smbtest::LoopbackAddress refused;
  smbtest::SilentAddress silent;
  ASSERT_TRUE(silent.Ready());
  std::string error;
  auto inProcess = platform::smb::CreateSmbNetwork(error, Bounds());
  ASSERT_TRUE(inProcess) << error;
  auto remote = platform::remote::CreateRemoteNetwork(error, HelperOptions(2));
  ASSERT_TRUE(remote) << error;

  const std::string server = "\\\\" + first_->Address();
  const std::vector<std::string> patterns = {
      Marker(*first_), first_->Unc("Quenlith") + "\\Suite\\Client\\*.version",
      first_->Unc("Quenlith") + "\\Suite\\Client\\*.txt", first_->Unc("Tools") + "\\Empty\\*",
      first_->Unc("Tools") + "\\Missing\\*", first_->Unc("private") + "\\Suite",
      first_->Unc("Nowhere") + "\\x", server, first_->Unc("Tools"),
      "\\\\" + refused.Address() + "\\Quenlith\\x", "\\\\" + silent.Address() + "\\Quenlith\\x"};
  platform::NetEntry serverEntry;
  serverEntry.displayType = platform::RESOURCEDISPLAYTYPE_SERVER;
  serverEntry.usage = platform::RESOURCEUSAGE_CONTAINER;
  serverEntry.remoteName = server;
  platform::NetEntry refusedEntry = serverEntry;
  refusedEntry.remoteName = "\\\\" + refused.Address();

  // From the dialog's thread and from a search's, which reach different helpers.
  for (bool fromSearch : {false, true}) {
    SCOPED_TRACE(fromSearch ? "search thread" : "dialog thread");
    auto onThread = [&](auto call) {
      if (!fromSearch) return call();
      decltype(call()) result{};
      std::thread([&] { result = call(); }).join();
      return result;
    };
    for (const std::string& pattern : patterns)
      EXPECT_EQ(onThread([&] { return remote->FindFirst(pattern); }), inProcess->FindFirst(pattern))
          << pattern;
    for (const platform::NetEntry& parent : {serverEntry, refusedEntry})
      EXPECT_EQ(onThread([&] { return ReadLevel(*remote, parent); }), ReadLevel(*inProcess, parent));

    platform::ShareBatchNT local;
    const platform::CallStatus localStatus =
        inProcess->ShareEnumNT(platform::WideFromNarrow(server), 1, local);
    platform::ShareBatchNT helped;
    const platform::CallStatus helpedStatus = onThread(
        [&] { return remote->ShareEnumNT(platform::WideFromNarrow(server), 1, helped); });
    EXPECT_EQ(helpedStatus.result, localStatus.result);
    EXPECT_EQ(helped.names, local.names);
    EXPECT_EQ(helped.totalEntries, local.totalEntries);
    EXPECT_EQ(helped.nextResumeHandle, local.nextResumeHandle);

    platform::ShareBatch9x local9x;
    const platform::CallStatus local9xStatus = inProcess->ShareEnum9x(server, local9x);
    platform::ShareBatch9x helped9x;
    const platform::CallStatus helped9xStatus =
        onThread([&] { return remote->ShareEnum9x(server, helped9x); });
    EXPECT_EQ(helped9xStatus.result, local9xStatus.result);
    EXPECT_EQ(helped9x.names, local9x.names);
    EXPECT_EQ(helped9x.available, local9x.available);
    EXPECT_EQ(onThread([&] { return remote->SurveySources().lines; }),
              inProcess->SurveySources().lines);
  }
}

// The search's calls in their order, one helper for them: the second server's proof loses its
// helper in the middle of the call, and the walk goes on with a fresh one.
TEST_F(NetworkHelperTest, AHelperKilledOrFrozenMidCallCostsThatCallAlone) {
  struct Case {
    const char* name;
    int signal;
    const char* said;
  };
  const Case cases[] = {{"killed", SIGKILL, "killed by signal 9"},
                        {"frozen", SIGSTOP, "stopped answering for 1000 ms"}};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    RemoteOptions options = HelperOptions(1);
    options.callBound = 1000ms;
    std::atomic<pid_t> struck{0};
    const std::string target = second_->Address();
    options.onGateQuestion = [&](pid_t helper, const std::string& host) {
      if (host != target || struck != 0) return;
      struck = helper;
      ::kill(helper, row.signal);
    };
    std::string error;
    auto remote = platform::remote::CreateRemoteNetwork(error, options);
    ASSERT_TRUE(remote) << error;
    std::vector<uint32_t> results;
    std::string said;
    std::thread([&] {
      testing::internal::CaptureStderr();
      for (const std::string& pattern : {Marker(*first_), Marker(*second_), Marker(*first_)})
        results.push_back(remote->FindFirst(pattern));
      said = testing::internal::GetCapturedStderr();
    }).join();
    EXPECT_EQ(results, (std::vector<uint32_t>{0, platform::ERROR_HELPER_STOPPED, 0}));
    EXPECT_NE(said.find("ended while asking about " + Marker(*second_)), std::string::npos) << said;
    EXPECT_NE(said.find(row.said), std::string::npos) << said;
    ASSERT_NE(struck.load(), 0);
    EXPECT_TRUE(Gone(struck)) << "no helper is left behind, frozen or not";
    // The verdict on the second server stands for the fresh helper too.
    std::thread([&] { EXPECT_EQ(remote->FindFirst(Marker(*second_)), 0u); }).join();
  }
}

}  // namespace
