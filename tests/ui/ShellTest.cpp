// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "network/sim/SimNetwork.h"
#include "support/RecordingDesktop.h"
#include "support/TempDir.h"
#include "system/Shell.h"
#include "system/System.h"

namespace {

class ShellTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    auto backend = platform::sim::ParseSimNetwork("network Net\n", directory.Path(), error);
    ASSERT_NE(backend, nullptr) << error;
    system = std::make_unique<platform::System>(std::move(backend), desktop);
  }

  // Browses once; the display name as the buffer holds it, and the path when there is one.
  void Browse(const platform::BrowsedItem& item, std::string& shown, std::string& path,
              bool& hasPath) {
    desktop.AnswerBrowses([item](const platform::FolderBrowserRequest& request) {
      EXPECT_EQ(request.title, "the title");
      EXPECT_EQ(request.flags, platform::BIF_EDITBOX);
      return std::optional<platform::BrowsedItem>(item);
    });
    platform::Shell shell(system->Provider(), desktop);
    platform::ShellAllocator* allocator = nullptr;
    ASSERT_EQ(platform::GetShellAllocator(&allocator), platform::S_OK);
    platform::ItemIdList* root = nullptr;
    ASSERT_EQ(shell.GetSpecialFolderLocation(0, platform::CSIDL_NETWORK, &root), platform::S_OK);

    // Room behind each buffer shows whether anything was written past its end.
    char displayName[platform::kMaxPath + 16];
    char pathBuffer[platform::kMaxPath + 16];
    std::memset(displayName, '#', sizeof displayName);
    std::memset(pathBuffer, '#', sizeof pathBuffer);
    platform::BrowseInfo info;
    info.root = root;
    info.displayName = displayName;
    info.title = "the title";
    info.flags = platform::BIF_EDITBOX;
    platform::ItemIdList* chosen = shell.BrowseForFolder(info);
    ASSERT_NE(chosen, nullptr);
    hasPath = shell.GetPathFromIDList(chosen, pathBuffer);
    for (std::size_t index = platform::kMaxPath; index < sizeof displayName; ++index) {
      EXPECT_EQ(displayName[index], '#');
      EXPECT_EQ(pathBuffer[index], '#');
    }
    shown = displayName;
    path = pathBuffer;
    allocator->Free(chosen);
    allocator->Free(root);
    allocator->Release();
  }

  TempDir directory;
  RecordingDesktop desktop;
  std::unique_ptr<platform::System> system;
};

TEST_F(ShellTest, NamesAndPathsStayInsideTheirBuffers) {
  const std::string accent = "\xC3\xA9";  // one character, two bytes
  struct Case {
    const char* name;
    std::string displayName;
    std::string path;
    std::string shown;
    std::string wantedPath;
  };
  const std::string fittingPath = "\\\\S\\" + std::string(255, 'p');  // 259 bytes
  const std::string longPath = fittingPath + "p";
  const Case cases[] = {
      {"short", "DATA", "\\\\ALPHA\\DATA", "DATA", "\\\\ALPHA\\DATA"},
      {"no path", "ALPHA", "", "ALPHA", ""},
      {"name cut to 259 bytes", std::string(300, 'n'), "", std::string(259, 'n'), ""},
      {"cut before a split character", std::string(258, 'n') + accent, "",
       std::string(258, 'n'), ""},
      {"character that fits", std::string(257, 'n') + accent, "",
       std::string(257, 'n') + accent, ""},
      {"path of 259 bytes", "p", fittingPath, "p", fittingPath},
      // A shortened path would name another share, so a path that does not fit is none at all.
      {"path too long", "p", longPath, "p", ""},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    std::string shown, path;
    bool hasPath = false;
    Browse({platform::ItemKind::Share, row.displayName, row.path}, shown, path, hasPath);
    EXPECT_EQ(shown, row.shown);
    EXPECT_EQ(path, row.wantedPath);
    EXPECT_EQ(hasPath, !row.wantedPath.empty());
  }
}

TEST_F(ShellTest, OnADesktopThatNobodySitsAtEveryBrowseIsCancelled) {
  platform::UnattendedDesktop unattended;
  platform::Shell shell(system->Provider(), unattended);
  platform::ItemIdList* root = nullptr;
  ASSERT_EQ(shell.GetSpecialFolderLocation(0, platform::CSIDL_NETWORK, &root), platform::S_OK);
  char displayName[platform::kMaxPath] = "untouched";
  platform::BrowseInfo info;
  info.root = root;
  info.displayName = displayName;
  EXPECT_EQ(shell.BrowseForFolder(info), nullptr);
  EXPECT_STREQ(displayName, "untouched");
  platform::ShellAllocator* allocator = nullptr;
  ASSERT_EQ(platform::GetShellAllocator(&allocator), platform::S_OK);
  allocator->Free(root);
  allocator->Release();
}

}  // namespace
