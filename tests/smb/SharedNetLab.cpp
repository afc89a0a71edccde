// SPDX-License-Identifier: GPL-3.0-or-later
#include "smb/SharedNetLab.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/NetResource.h"
#include "harness/SmbProcess.h"

namespace smbtest {
namespace {

using namespace std::chrono_literals;

std::unique_ptr<NetLab>& Lab() {
  static std::unique_ptr<NetLab> lab;
  return lab;
}

class LabEnvironment : public testing::Environment {
 public:
  void TearDown() override { Lab().reset(); }
};

[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new LabEnvironment);

bool BrowseListComplete(const std::vector<TreeLine>& lines) {
  for (const char* server : {"\\\\ALPHA", "\\\\BETA", "\\\\DELTA"}) {
    bool listed = false;
    for (const TreeLine& line : LinesFor(lines, server))
      if (line.kind == "listing" && line.code == 0) listed = true;
    if (!listed) return false;
  }
  return true;
}

}  // namespace

std::vector<TreeLine> LinesFor(const std::vector<TreeLine>& lines, const std::string& remoteName) {
  std::vector<TreeLine> found;
  for (const TreeLine& line : lines)
    if (line.remoteName == remoteName) found.push_back(line);
  return found;
}

CommandResult RunClientTest(const NetLab& lab, const std::string& test,
                            std::vector<std::string> environment, std::vector<std::string> prefix) {
  // Resolved here: inside the command, /proc/self/exe would name ip itself.
  std::error_code failed;
  const std::string program = std::filesystem::read_symlink("/proc/self/exe", failed).string();
  if (failed) {
    CommandResult result;
    result.output = "cannot find the test program: " + failed.message();
    return result;
  }
  environment.push_back("TOLLVANE_NETLAB_CLIENT=1");
  prefix.push_back(program);
  prefix.push_back("--gtest_filter=NetLabClient." + test);
  return lab.RunInClient(prefix, 120s, environment);
}

bool DumpTreeInClient(const NetLab& lab, std::vector<TreeLine>& lines, std::string& error) {
  TempDir output;
  const CommandResult result =
      RunClientTest(lab, "DumpTree", {"TOLLVANE_NETLAB_DUMP=" + output / "tree.txt"});
  if (result.exitCode != 0) {
    error = "the client's tree dump failed: " + result.output;
    return false;
  }
  lines = ParseTreeLines(output.Read("tree.txt"));
  return true;
}

NetLab* SharedNetLab(std::string& error) {
  static std::string startError;
  static bool attempted = false;
  if (attempted) {
    error = startError;
    return Lab().get();
  }
  attempted = true;
  auto lab = std::make_unique<NetLab>(
      "TOLLNET",
      std::vector<LabHost>{
          {"ALPHA", LabHostKind::Samba,
           {{"Quenlith", ShareAccess::Guest}, {"Public", ShareAccess::Guest},
            {"Queue", ShareAccess::Guest, /*printer=*/true}}},
          {"BETA", LabHostKind::Samba,
           {{"Data", ShareAccess::Guest}, {"Quenlit$", ShareAccess::Guest}, {"Private", ShareAccess::AliceOnly}}},
          {"DELTA", LabHostKind::Samba, {{"Stale", ShareAccess::Guest}}},
          {"GAMMA", LabHostKind::Dead, {}},
          {"EPSILON", LabHostKind::Silent, {}},
      });
  if (!lab->Start(startError)) {
    error = startError;
    return nullptr;
  }
  // nmbd's timers fill the browse list about 24 seconds after the start; nothing shortens them.
  std::vector<TreeLine> lines;
  std::string dumpError;
  const bool complete = WaitUntil(
      [&] {
        if (!DumpTreeInClient(*lab, lines, dumpError)) return false;
        if (BrowseListComplete(lines)) return true;
        std::this_thread::sleep_for(2s);
        return false;
      },
      120s);
  if (!complete) {
    startError = "the browse list did not fill within 120 s. " + dumpError + "Last tree seen:\n";
    for (const TreeLine& line : lines) startError += FormatTreeLine(line) + "\n";
    error = startError;
    return nullptr;
  }
  if (!lab->Silence("DELTA")) {
    startError = "cannot silence DELTA";
    error = startError;
    return nullptr;
  }
  Lab() = std::move(lab);
  return Lab().get();
}

}  // namespace smbtest
