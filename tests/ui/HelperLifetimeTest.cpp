// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <signal.h>

#include <QPushButton>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "LocatorFixture.h"
#include "platform/remote/RemoteBackend.h"

// The dialog closed while the search waits for a network helper that never answers: the close
// ends the search's call at once, and no helper outlives the program's backend.
namespace locator_test {
namespace {

bool Gone(pid_t process) { return ::kill(process, 0) != 0 && errno == ESRCH; }

class HelperLifetimeTest : public LocatorFixture {
 protected:
  void SetUp() override {
    directory.Write("network.txt", R"(network "Simulated Network"
  domain OFFICE
    server \\FILES
      share \\FILES\hang dir=hang
)");
    std::filesystem::create_directories(directory / "hang");
    ::setenv("TOLLVANE_FAKE_HELPER_NETWORK", (directory / "network.txt").c_str(), 1);
    platform::remote::RemoteOptions options;
    options.helperProgram = TOLLVANE_FAKE_HELPER;
    options.searchHelpers = 2;
    // Far beyond the test's own deadline: only the close can end the stuck call in time.
    options.callBound = std::chrono::minutes(5);
    auto network = std::make_unique<platform::remote::RemoteBackend>(options);
    ASSERT_EQ(network->InitializationError(), "");
    // The dialog's helper starts in the background; its first call waits for it.
    network->FindFirst("\\\\FILES\\hang");
    backend_ = network.get();
    UseNetwork(std::move(network));
  }
  void TearDown() override { ::unsetenv("TOLLVANE_FAKE_HELPER_NETWORK"); }

  platform::remote::RemoteBackend* backend_ = nullptr;
};

TEST_F(HelperLifetimeTest, ClosingDuringASearchEndsItsHelpersCall) {
  std::vector<pid_t> helpers;
  bool stuck = false;
  testing::internal::CaptureStderr();
  RunStartup("", [&](CLocatorDlg& dialog) {
    dialog.m_btnSearch->click();
    stuck = WaitFor([&] { return directory.Exists("network.txt.hanging"); }, 20s);
    helpers = backend_->HelperProcessIds();
    // The window's close button, as the user presses it in the middle of the search.
    dialog.close();
  });
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(stuck);
  EXPECT_FALSE(timedOut);
  // The dialog's helper, then the search's: the first for the tree's levels, and those that its
  // work ahead kept busy (two helpers serve the search, so the hang may meet either).
  ASSERT_GE(helpers.size(), 2u);
  EXPECT_FALSE(Gone(helpers[0])) << "the dialog's helper serves until the program ends";
  int ended = 0;
  for (size_t index = 1; index < helpers.size(); ++index) ended += Gone(helpers[index]) ? 1 : 0;
  EXPECT_GE(ended, 1) << "the stuck helper ends with the dialog";
  EXPECT_EQ(said.find("network helper ended"), std::string::npos)
      << "an abandoned call is no fault of the helper: " << said;
  UseNetwork(nullptr);
  for (pid_t helper : helpers) EXPECT_TRUE(Gone(helper)) << helper;
}

}  // namespace
}  // namespace locator_test
