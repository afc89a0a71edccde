// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/Errors.h"
#include "platform/NetResource.h"
#include "smb/SharedNetLab.h"
#include "support/TempDir.h"

// NetBIOS browsing where it works: a workgroup of real Samba hosts on a bridge in network
// namespaces, read through the real backend inside the client's namespace.
namespace {

using smbtest::TreeLine;

class BrowseNamespaceTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!smbtest::IsRoot()) GTEST_SKIP() << "needs root: network namespaces, a bridge, smbd";
    std::string error;
    lab_ = smbtest::SharedNetLab(error);
    ASSERT_NE(lab_, nullptr) << error;
    ASSERT_TRUE(smbtest::DumpTreeInClient(*lab_, lines_, error)) << error;
  }

  std::vector<std::string> Entries(int depth, uint32_t displayType) const {
    std::vector<std::string> names;
    for (const TreeLine& line : lines_)
      if (line.kind == "entry" && line.depth == depth && line.code == displayType)
        names.push_back(line.remoteName);
    std::sort(names.begin(), names.end());
    return names;
  }

  const TreeLine* Find(const std::string& kind, const std::string& remoteName) const {
    for (const TreeLine& line : lines_)
      if (line.kind == kind && line.remoteName == remoteName) return &line;
    return nullptr;
  }

  smbtest::NetLab* lab_ = nullptr;
  std::vector<TreeLine> lines_;
};

TEST_F(BrowseNamespaceTest, FindsTheWorkgroupItsServersAndTheirDiskShares) {
  EXPECT_EQ(Entries(0, platform::RESOURCEDISPLAYTYPE_NETWORK), std::vector<std::string>{"Samba Network"});
  EXPECT_EQ(Entries(1, platform::RESOURCEDISPLAYTYPE_DOMAIN), std::vector<std::string>{"TOLLNET"});
  // GAMMA and EPSILON never announced themselves; DELTA did before it went silent.
  EXPECT_EQ(Entries(2, platform::RESOURCEDISPLAYTYPE_SERVER),
            (std::vector<std::string>{"\\\\ALPHA", "\\\\BETA", "\\\\DELTA"}));
  EXPECT_EQ(Entries(3, platform::RESOURCEDISPLAYTYPE_SHARE),
            (std::vector<std::string>{"\\\\ALPHA\\Public", "\\\\ALPHA\\Quenlith", "\\\\BETA\\Data",
                                      "\\\\BETA\\Private"}));
  for (const TreeLine& line : lines_) {
    if (line.kind != "entry") continue;
    EXPECT_EQ(line.provider, "Samba Network") << line.remoteName;
    const bool container = (line.lastError & platform::RESOURCEUSAGE_CONTAINER) != 0;
    EXPECT_EQ(container, line.code != platform::RESOURCEDISPLAYTYPE_SHARE) << line.remoteName;
  }
}

TEST_F(BrowseNamespaceTest, ShareListingsNameEveryShareAndASilentServerCostsOneBound) {
  const TreeLine* alpha = Find("listing", "\\\\ALPHA");
  const TreeLine* beta = Find("listing", "\\\\BETA");
  ASSERT_TRUE(alpha && beta);
  EXPECT_EQ(alpha->code, platform::ERROR_SUCCESS);
  EXPECT_NE(alpha->provider.find("IPC$"), std::string::npos) << alpha->provider;
  EXPECT_NE(alpha->provider.find("Quenlith"), std::string::npos) << alpha->provider;
  EXPECT_NE(beta->provider.find("Quenlit$"), std::string::npos) << beta->provider;

  const TreeLine* delta = Find("listing", "\\\\DELTA");
  ASSERT_NE(delta, nullptr);
  EXPECT_NE(delta->code, platform::ERROR_SUCCESS);
  EXPECT_LT(delta->milliseconds, 1500) << "a stale name costs one broadcast lookup (0.75 s)";
  // The server's own level is opened after its listing: the verdict is kept, so it costs nothing.
  bool openedQuickly = false;
  for (const TreeLine& line : lines_)
    if (line.kind == "fail" && line.depth == 3 && line.milliseconds < 200) openedQuickly = true;
  EXPECT_TRUE(openedQuickly);
}

bool EndsWith(const std::string& text, const std::string& ending) {
  return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// What strace -ff wrote, one file per thread: every program exec'd, and the processes that the
// network helper or a threaded process made (a clone of a new process by one that starts a
// thread at any time), each with whether it went on to exec a program and which program made
// it. The helper is threaded by design, whether or not a run happened to start a thread; a
// process with one thread may fork as it likes (libsmbclient does, in the browse program).
struct Processes {
  std::map<std::string, std::pair<bool, std::string>> forkedExecs;
  std::vector<std::string> programs;
};

Processes ReadTrace(const std::string& directory) {
  struct Call {
    std::string caller;
    bool thread;
    std::string made;
  };
  std::vector<std::pair<std::string, std::vector<std::string>>> files;
  for (const auto& file : std::filesystem::directory_iterator(directory)) {
    const std::string name = file.path().filename().string();
    std::vector<std::string> lines;
    std::ifstream in(file.path());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    files.emplace_back(name.substr(name.rfind('.') + 1), std::move(lines));
  }
  Processes processes;
  std::map<std::string, std::string> programOf;  // by process (thread group leader)
  std::vector<Call> calls;
  for (const auto& [id, lines] : files) {
    for (const std::string& line : lines) {
      const size_t result = line.rfind(") = ");
      if (result == std::string::npos) continue;
      const std::string value = line.substr(result + 4);
      const bool made = line.rfind("clone(", 0) == 0 || line.rfind("clone3(", 0) == 0 || line.rfind("fork(", 0) == 0;
      if (made && !value.empty() && std::all_of(value.begin(), value.end(), ::isdigit)) {
        calls.push_back({id, line.find("CLONE_THREAD") != std::string::npos, value});
      } else if (line.rfind("execve(\"", 0) == 0 && value == "0") {
        const size_t end = line.find('"', 8);
        programOf[id] = line.substr(8, end - 8);
        processes.programs.push_back(programOf[id]);
      }
    }
  }
  // A thread belongs to the process of the thread that made it.
  std::map<std::string, std::string> madeBy;
  for (const Call& call : calls)
    if (call.thread) madeBy[call.made] = call.caller;
  const auto processOf = [&](std::string id) {
    for (int depth = 0; depth < 10000 && madeBy.count(id); ++depth) id = madeBy[id];
    return id;
  };
  std::set<std::string> threaded;
  for (const Call& call : calls)
    if (call.thread) threaded.insert(processOf(call.caller));
  for (const Call& call : calls) {
    if (call.thread) continue;
    const std::string process = processOf(call.caller);
    const std::string forker = programOf.count(process) ? programOf[process] : "process " + process;
    if (!threaded.count(process) && !EndsWith(forker, "/tollvane-network-helper")) continue;
    processes.forkedExecs[call.made] = {programOf.count(call.made) != 0, forker};
  }
  return processes;
}

// The helper serves calls from several threads: a child forked from it could only make
// async-signal-safe calls, never libsmbclient's. The browse list comes from a program it starts.
TEST(BrowseInHelper, TheBrowseListIsReadByAProgramTheHelperStartsNeverByAFork) {
  if (!smbtest::IsRoot()) GTEST_SKIP() << "needs root: network namespaces, a bridge, smbd";
  std::string error;
  smbtest::NetLab* lab = smbtest::SharedNetLab(error);
  ASSERT_NE(lab, nullptr) << error;
  TempDir output;
  std::filesystem::create_directory(output / "trace");
  // LeakSanitizer cannot run in a traced process: in a sanitized build the traced programs leave
  // it out.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  const std::string options = std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0";
  const smbtest::CommandResult run = smbtest::RunClientTest(
      *lab, "BrowseThroughHelper",
      {"TOLLVANE_NETLAB_BROWSE=" + output / "browse.txt", "ASAN_OPTIONS=" + options},
      {"strace", "-ff", "-qq", "-o", output / "trace/log", "-e", "trace=clone,clone3,fork,vfork,execve"});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::string browsed = output.Read("browse.txt");
  EXPECT_NE(browsed.find("workgroup\tTOLLNET\n"), std::string::npos) << browsed;
  EXPECT_NE(browsed.find("server\t\\\\ALPHA\n"), std::string::npos) << browsed;

  const Processes processes = ReadTrace(output / "trace");
  const auto ran = [&](const std::string& ending) {
    return std::count_if(processes.programs.begin(), processes.programs.end(),
                         [&](const std::string& path) { return EndsWith(path, ending); });
  };
  EXPECT_EQ(ran("/tollvane-network-helper"), 1);
  // The workgroups, then the servers of TOLLNET.
  EXPECT_GE(ran("/tollvane-netbios-browse"), 2);
  for (const auto& [pid, forked] : processes.forkedExecs)
    EXPECT_TRUE(forked.first) << "process " << pid << ", forked by " << forked.second << ", never exec'd";
}

// A workgroup's servers, browsed in the same run as the workgroup list, come as soon as their
// browse is over, before the list whose browse waits on after the master has answered; each list
// is the one that a browse of its own reads.
TEST(BrowseAtOnce, AWorkgroupsServersComeBeforeTheWorkgroupListAndAsAlone) {
  if (!smbtest::IsRoot()) GTEST_SKIP() << "needs root: network namespaces, a bridge, smbd";
  std::string error;
  smbtest::NetLab* lab = smbtest::SharedNetLab(error);
  ASSERT_NE(lab, nullptr) << error;
  TempDir output;
  ::chmod(output.Path().c_str(), 0755);
  const smbtest::CommandResult run = smbtest::RunClientTest(
      *lab, "BrowseAtOnce", {"TOLLVANE_NETLAB_AT_ONCE=" + (output / "at-once.txt")});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  std::vector<std::string> atOnce;
  std::map<std::string, std::string> alone;
  std::istringstream lines(output.Read("at-once.txt"));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("at-once ", 0) == 0) atOnce.push_back(line.substr(8));
    if (line.rfind("alone ", 0) == 0) alone[line.substr(6, 1)] = line.substr(6);
  }
  ASSERT_EQ(atOnce.size(), 2u) << output.Read("at-once.txt");
  EXPECT_EQ(atOnce[0], alone["1"]);
  EXPECT_EQ(atOnce[1], alone["0"]);
  EXPECT_NE(alone["0"].find(" TOLLNET"), std::string::npos) << alone["0"];
  EXPECT_NE(alone["1"].find(" ALPHA"), std::string::npos) << alone["1"];
}

}  // namespace
