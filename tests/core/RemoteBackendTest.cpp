// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "base/AsciiCase.h"
#include "platform/Errors.h"
#include "network/remote/RemoteBackend.h"
#include "network/remote/SharedHostGate.h"
#include "network/sim/SimNetwork.h"
#include "support/FreedMemory.h"
#include "support/SearchFixture.h"
#include "support/TempDir.h"

// The program's side of the network helpers, against a helper that serves a simulated network
// and fails on request: the pool, the faults, the dialog's own helper and the end of helpers.
namespace {

using namespace std::chrono_literals;
using platform::remote::RemoteBackend;
using platform::remote::RemoteOptions;

constexpr const char* kNetwork = R"(network "Simulated Network"
  domain OFFICE
    server \\FILES
      share \\FILES\Public dir=public
      share \\FILES\Quenlith dir=quenlith
    server \\BUILD
      share \\BUILD\Nightly dir=nightly
)";

// The process is gone and reaped: not even a zombie holds its id.
bool Gone(pid_t process) { return ::kill(process, 0) != 0 && errno == ESRCH; }

// An event that one thread sets and another waits for, with a bound.
class Flag {
 public:
  void Set() {
    std::lock_guard lock(mutex_);
    set_ = true;
    changed_.notify_all();
  }
  bool WaitFor(std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [&] { return set_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool set_ = false;
};

class RemoteBackendTest : public testing::Test {
 protected:
  void SetUp() override {
    directory_.Write("network.txt", kNetwork);
    for (const char* share : {"public", "quenlith", "nightly"})
      std::filesystem::create_directories(directory_ / share);
    directory_.Write("quenlith/Suite/Client/WIN.version", "");
    ::setenv("TOLLVANE_FAKE_HELPER_NETWORK", (directory_ / "network.txt").c_str(), 1);
    ::setenv("TOLLVANE_FAKE_HELPER_CALLS", (directory_ / "calls.txt").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("TOLLVANE_FAKE_HELPER_NETWORK");
    ::unsetenv("TOLLVANE_FAKE_HELPER_VERSION");
    ::unsetenv("TOLLVANE_FAKE_HELPER_CALLS");
    ::unsetenv("TOLLVANE_FAKE_HELPER_SLOW_HELLO");
  }

  // One call as a helper served it.
  struct ServedCall {
    pid_t helper;
    std::string call;
    std::string about;
  };
  // Every call the helpers served, in the order they wrote them down.
  std::vector<ServedCall> Served() const {
    std::vector<ServedCall> calls;
    std::istringstream lines(directory_.Read("calls.txt"));
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      ServedCall served{};
      fields >> served.helper >> served.call;
      std::getline(fields >> std::ws, served.about);
      calls.push_back(served);
    }
    return calls;
  }
  // The helper that served the last call of that kind about that path.
  pid_t LastServer(const std::string& call, const std::string& about) const {
    pid_t helper = 0;
    for (const ServedCall& served : Served())
      if (served.call == call && served.about == about) helper = served.helper;
    return helper;
  }

  static RemoteOptions Options(size_t helpers = 2) {
    RemoteOptions options;
    options.helperProgram = TOLLVANE_FAKE_HELPER;
    options.searchHelpers = helpers;
    options.callBound = 60s;
    return options;
  }
  static std::unique_ptr<RemoteBackend> Make(RemoteOptions options) {
    auto backend = std::make_unique<RemoteBackend>(std::move(options));
    EXPECT_EQ(backend->InitializationError(), "");
    // The dialog's helper starts in the background; its first call waits for it.
    EXPECT_EQ(backend->FindFirst("\\\\FILES\\Public\\x"), platform::ERROR_FILE_NOT_FOUND);
    return backend;
  }
  // A file lookup from a thread of the search, not the dialog's.
  static uint32_t FindFromSearch(RemoteBackend& backend, const std::string& pattern) {
    uint32_t result = 0;
    std::thread([&] { result = backend.FindFirst(pattern); }).join();
    return result;
  }
  // The same, with the lines for ERROR.log that the call left: they go to the thread that made it.
  static uint32_t FindFromSearch(RemoteBackend& backend, const std::string& pattern,
                                 std::vector<std::string>& notices) {
    uint32_t result = 0;
    std::thread([&] {
      result = backend.FindFirst(pattern);
      notices = backend.TakeNotices();
    }).join();
    return result;
  }

  // The process ids of the helpers that began a slow hello, a line each, as far as written.
  std::string StartedHelpers() const {
    if (!directory_.Exists("network.txt.starting")) return {};
    const std::string lines = directory_.Read("network.txt.starting");
    return lines.substr(0, lines.rfind('\n') + 1);
  }

  TempDir directory_;
};

// The office network's search through helpers says, posts and finds byte for byte what it does
// with the simulated network in the program's own process, with one helper and with several.
TEST_F(RemoteBackendTest, SearchThroughHelpersIsTheSearchInProcess) {
  const std::string office =
      (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "examples" /
       "networks" / "office.net")
          .string();
  auto runSearch = [&](size_t helpers) {
    SearchSettings settings;
    settings.homeDir = "/any/path/Suite/Client";
    SearchFixture fixture(settings);
    std::string text;
    {
      std::ifstream file(office);
      std::ostringstream read;
      read << file.rdbuf();
      text = read.str();
    }
    const std::string base = std::filesystem::path(office).parent_path().string() + "/office/";
    for (size_t at = text.find("dir=office/"); at != std::string::npos;
         at = text.find("dir=office/", at + base.size() + 4))
      text.replace(at, 11, "dir=" + base);
    // The build server's delay only makes the demonstration slow.
    text.erase(text.find(" delay-ms=400"), std::string(" delay-ms=400").size());
    EXPECT_TRUE(fixture.LoadNetwork(text));
    if (helpers > 0) {
      ::setenv("TOLLVANE_FAKE_HELPER_NETWORK", (fixture.Directory() / "network.txt").c_str(), 1);
      fixture.UseNetwork(Make(Options(helpers)));
    }
    CNetSearchJob job;
    fixture.Prepare(job);
    EXPECT_TRUE(fixture.StartAndWait(job, 60s));
    return std::vector<std::string>{fixture.ServersLog(), fixture.ErrorLog(),
                                    testing::PrintToString(SearchFixture::Finds(job)),
                                    testing::PrintToString(fixture.Window().Messages())};
  };
  const std::vector<std::string> inProcess = runSearch(0);
  ASSERT_NE(inProcess[0].find("WNOE(): rc = 1208, gle = 1208"), std::string::npos) << inProcess[0];
  for (size_t helpers : {1, 4}) {
    SCOPED_TRACE(helpers);
    const std::vector<std::string> remote = runSearch(helpers);
    EXPECT_EQ(remote[0], inProcess[0]);
    EXPECT_EQ(remote[1], inProcess[1]);
    EXPECT_EQ(remote[2], inProcess[2]);
    EXPECT_EQ(remote[3], inProcess[3]);
  }
}

TEST_F(RemoteBackendTest, CallsFromManyThreadsShareThePool) {
  auto backend = Make(Options(3));
  EXPECT_EQ(backend->Concurrency(), 3);
  std::vector<std::thread> threads;
  std::atomic<int> found{0};
  for (int thread = 0; thread < 6; ++thread)
    threads.emplace_back([&] {
      for (int call = 0; call < 20; ++call)
        if (backend->FindFirst("\\\\FILES\\Quenlith\\Suite\\Client\\WIN.version") == 0) ++found;
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(found.load(), 120);
  // The dialog's helper and no more than the pool's three.
  EXPECT_LE(backend->HelperProcessIds().size(), 4u);
  EXPECT_GE(backend->HelperProcessIds().size(), 2u);
}

// The helper that serves a file lookup, named by the gate's question, which comes on the thread
// that made the call. A lookup may be held there, its helper busy, until the probe lets it go.
class GateProbe {
 public:
  explicit GateProbe(RemoteOptions& options) {
    options.onGateQuestion = [this](pid_t helper, const std::string&) {
      servedBy_ = helper;
      std::unique_lock lock(mutex_);
      ++asking_;
      changed_.notify_all();
      changed_.wait_for(lock, 10s, [&] { return asking_ >= waitForAsking_ && (!holdHere_ || released_); });
    };
  }

  // Which helper answers a lookup about the server, from the calling thread.
  pid_t Ask(RemoteBackend& backend, const std::string& server) {
    servedBy_ = 0;
    backend.FindFirst("\\\\" + server + "\\gate\\127.0.0.1\\x");
    return servedBy_;
  }

  // The servers asked about at once, from threads of the search: one helper each, by the
  // server's name folded to lower case.
  std::map<std::string, pid_t> Spread(RemoteBackend& backend, const std::vector<std::string>& servers) {
    waitForAsking_ = static_cast<int>(servers.size());
    std::vector<std::thread> threads;
    std::vector<pid_t> served(servers.size());
    for (size_t index = 0; index < servers.size(); ++index)
      threads.emplace_back([&, index] { served[index] = Ask(backend, servers[index]); });
    for (std::thread& thread : threads) thread.join();
    waitForAsking_ = 0;
    std::map<std::string, pid_t> helperOf;
    for (size_t index = 0; index < servers.size(); ++index)
      helperOf[platform::AsciiLower(servers[index])] = served[index];
    return helperOf;
  }

  // A lookup about the server that stays in its helper until Release.
  void Hold(RemoteBackend& backend, const std::string& server) {
    int before = 0;
    {
      std::lock_guard lock(mutex_);
      before = asking_;
      released_ = false;
    }
    held_ = std::thread([this, &backend, server] {
      holdHere_ = true;
      Ask(backend, server);
    });
    std::unique_lock lock(mutex_);
    EXPECT_TRUE(changed_.wait_for(lock, 10s, [&] { return asking_ > before; }));
  }
  void Release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
    held_.join();
  }

 private:
  static thread_local pid_t servedBy_;
  static thread_local bool holdHere_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int asking_ = 0;
  int waitForAsking_ = 0;
  bool released_ = false;
  std::thread held_;
};
thread_local pid_t GateProbe::servedBy_ = 0;
thread_local bool GateProbe::holdHere_ = false;

// A server's calls go to the helper that served it before, whatever the case of its name, so
// that they reuse its connection and what its listing said; while that helper is busy another
// idle one answers instead of the call waiting behind another server's.
TEST_F(RemoteBackendTest, AServersCallsStayWithOneHelperUnlessItIsBusy) {
  // One more than the servers: the first helper is kept for the calls that only it can serve.
  RemoteOptions options = Options(4);
  GateProbe probe(options);
  auto backend = Make(options);

  // Three servers at once: one helper each.
  std::map<std::string, pid_t> helperOf = probe.Spread(*backend, {"S0", "S1", "S2"});
  ASSERT_EQ((std::set<pid_t>{helperOf["s0"], helperOf["s1"], helperOf["s2"]}).size(), 3u);

  std::thread([&] {
    for (const char* server : {"S2", "S0", "s1", "S1", "s0", "S2"}) {
      SCOPED_TRACE(server);
      EXPECT_EQ(probe.Ask(*backend, server), helperOf[platform::AsciiLower(server)]);
    }
  }).join();

  // S0's helper is held in a call: S0's next call goes to another helper at once.
  probe.Hold(*backend, "S0");
  pid_t instead = 0;
  std::thread([&] { instead = probe.Ask(*backend, "S0"); }).join();
  probe.Release();
  EXPECT_NE(instead, 0);
  EXPECT_NE(instead, helperOf["s0"]);
}

// A server's level goes where its other calls go, and a listing of its shares takes the server
// with it: the helper that listed the shares knows which are printers and IPC, and answers a
// proof below one of them without asking the server. Each server sees one helper, not one
// session from every helper of the pool.
TEST_F(RemoteBackendTest, AServersLevelAndListingGoWhereItsOtherCallsGo) {
  RemoteOptions options = Options(4);
  GateProbe probe(options);
  auto backend = Make(options);
  const std::map<std::string, pid_t> helperOf = probe.Spread(*backend, {"S0", "S1", "S2"});
  ASSERT_EQ((std::set<pid_t>{helperOf.at("s0"), helperOf.at("s1"), helperOf.at("s2")}).size(), 3u);

  std::thread([&] {
    for (const std::string server : {"S2", "S0", "S1"}) {
      platform::NetEntry entry;
      entry.displayType = platform::RESOURCEDISPLAYTYPE_SERVER;
      entry.usage = platform::RESOURCEUSAGE_CONTAINER;
      entry.remoteName = "\\\\" + server;
      entry.backendKey = "server:" + server;
      entry.provider = "Samba Network";
      std::unique_ptr<platform::EnumCursor> cursor;
      backend->OpenEnum(&entry, cursor);
      EXPECT_EQ(LastServer("OpenEnum", "\\\\" + server), helperOf.at(platform::AsciiLower(server)))
          << server;
    }
  }).join();

  // S0's helper is busy when S0's shares are listed: the listing's helper serves S0 from now on.
  probe.Hold(*backend, "S0");
  std::thread([&] {
    platform::ShareBatchNT batch;
    backend->ShareEnumNT(u"\\\\S0", 0, batch);
  }).join();
  probe.Release();
  const pid_t lister = LastServer("ShareEnumNT", "\\\\S0");
  ASSERT_NE(lister, 0);
  EXPECT_NE(lister, helperOf.at("s0"));
  std::thread([&] { EXPECT_EQ(probe.Ask(*backend, "S0"), lister); }).join();

  // S1 and S2 were never busy: one helper each for every call about them.
  std::map<std::string, std::set<pid_t>> sessions;
  for (const ServedCall& served : Served()) {
    const std::string about = served.about.substr(0, served.about.find('\\', 2));
    sessions[platform::AsciiLower(about)].insert(served.helper);
  }
  EXPECT_EQ(sessions["\\\\s1"], std::set<pid_t>{helperOf.at("s1")});
  EXPECT_EQ(sessions["\\\\s2"], std::set<pid_t>{helperOf.at("s2")});
}

// The user's answer reaches every helper before its next call, and an answer withdrawn (the
// server refused it) is taken back from every helper that was handed it, so that none offers it
// again. The request that carries the password is wiped once sent.
TEST_F(RemoteBackendTest, AnAnswerReachesEveryHelperAndAWithdrawnOneIsTakenBack) {
  auto backend = Make(Options(1));
  constexpr const char* kPassword = "Zq7!typed-into-the-prompt-for-private";
  const platform::Credentials typed{"alice", "OFFICE", platform::SecretText(kPassword)};
  ASSERT_EQ(backend->SupplyCredentials("\\\\FILES\\Private\\Suite\\Client\\WIN.version", &typed),
            platform::ERROR_SUCCESS);
  {
    std::optional<freed_memory::Watch> watch;
    if (freed_memory::Watch::Installed()) watch.emplace(kPassword);
    EXPECT_EQ(backend->FindFirst("\\\\FILES\\Public\\x"), platform::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FindFromSearch(*backend, "\\\\FILES\\Public\\x"), platform::ERROR_FILE_NOT_FOUND);
    if (watch) {
      EXPECT_EQ(watch->BlocksHoldingSecret(), 0) << "a request with the password was freed unwiped";
    }
  }
  const std::vector<pid_t> helpers = backend->HelperProcessIds();
  ASSERT_EQ(helpers.size(), 2u);

  ASSERT_EQ(backend->SupplyCredentials("\\\\files\\private", nullptr), platform::ERROR_SUCCESS);
  EXPECT_EQ(backend->FindFirst("\\\\FILES\\Public\\x"), platform::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(FindFromSearch(*backend, "\\\\FILES\\Public\\x"), platform::ERROR_FILE_NOT_FOUND);
  // Nothing more to take back: the next calls go without a word about credentials.
  EXPECT_EQ(FindFromSearch(*backend, "\\\\FILES\\Public\\x"), platform::ERROR_FILE_NOT_FOUND);
  for (pid_t helper : helpers) {
    SCOPED_TRACE(helper);
    std::vector<std::string> told;
    for (const ServedCall& served : Served())
      if (served.helper == helper && (served.call == "Given" || served.call == "Forgotten"))
        told.push_back(served.call + " " + platform::AsciiLower(served.about));
    EXPECT_EQ(told, (std::vector<std::string>{"Given \\\\files\\private", "Forgotten \\\\files\\private"}));
  }
}

TEST_F(RemoteBackendTest, HelperCountComesFromTheEnvironmentWithinBounds) {
  struct Case {
    const char* setting;
    size_t expected;
  };
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t byCores = std::min<size_t>(cores, 8);
  const Case cases[] = {{"1", 1}, {"12", 12}, {"64", 64}, {"0", byCores},
                        {"65", byCores}, {"3x", byCores}, {"", byCores}, {"-2", byCores}};
  for (const Case& row : cases) {
    ::setenv("TOLLVANE_NETWORK_HELPERS", row.setting, 1);
    EXPECT_EQ(platform::remote::SearchHelperCount(), row.expected) << row.setting;
  }
  ::unsetenv("TOLLVANE_NETWORK_HELPERS");
  EXPECT_EQ(platform::remote::SearchHelperCount(), byCores);
}

// Each fault fails its call with the defined code and a line that names the call's server; the
// next call gets a fresh helper and is answered.
TEST_F(RemoteBackendTest, AHelperThatFailsFailsItsCallAndIsReplaced) {
  struct Case {
    const char* fault;
    const char* said;
  };
  // How a crash reads depends on the build: a sanitizer turns SIGSEGV into an exit status.
  const Case cases[] = {{"crash", ""},
                        {"hang", "stopped answering for 300 ms"},
                        {"garbage", "sent a malformed reply"}};
  RemoteOptions options = Options(1);
  options.callBound = 300ms;
  auto backend = Make(options);
  for (const Case& row : cases) {
    SCOPED_TRACE(row.fault);
    ASSERT_EQ(FindFromSearch(*backend, "\\\\FILES\\Public\\x"), platform::ERROR_FILE_NOT_FOUND);
    const std::vector<pid_t> before = backend->HelperProcessIds();
    ASSERT_EQ(before.size(), 2u);
    testing::internal::CaptureStderr();
    const std::string pattern = std::string("\\\\BUILD\\") + row.fault + "\\x";
    EXPECT_EQ(FindFromSearch(*backend, pattern), platform::ERROR_HELPER_STOPPED);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("network helper ended while asking about " + pattern), std::string::npos)
        << said;
    EXPECT_NE(said.find(row.said), std::string::npos) << said;
    EXPECT_TRUE(Gone(before[1])) << "the failed helper is ended and reaped";
    EXPECT_EQ(FindFromSearch(*backend, "\\\\FILES\\Quenlith\\Suite\\Client\\WIN.version"), 0u);
    const std::vector<pid_t> after = backend->HelperProcessIds();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0], before[0]) << "the dialog's helper is not touched";
    EXPECT_NE(after[1], before[1]);
  }
}

TEST_F(RemoteBackendTest, AHelperKilledInTheMiddleOfACallFailsThatCall) {
  // Killed while it waits for the gate's verdict: the helper is inside the call when it dies.
  RemoteOptions options = Options(1);
  options.onGateQuestion = [](pid_t helper, const std::string&) { ::kill(helper, SIGKILL); };
  auto backend = Make(options);
  testing::internal::CaptureStderr();
  EXPECT_EQ(FindFromSearch(*backend, "\\\\FILES\\gate\\127.0.0.1\\x"),
            platform::ERROR_HELPER_STOPPED);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("killed by signal 9"), std::string::npos);
}

TEST_F(RemoteBackendTest, ALostLevelReachesTheWalkAsTheProvidersExtendedError) {
  auto backend = Make(Options(1));
  platform::NetEntry server;
  server.displayType = platform::RESOURCEDISPLAYTYPE_SERVER;
  server.usage = platform::RESOURCEUSAGE_CONTAINER;
  server.remoteName = "\\\\CRASH";
  platform::CallStatus status;
  testing::internal::CaptureStderr();
  std::thread([&] {
    std::unique_ptr<platform::EnumCursor> cursor;
    status = backend->OpenEnum(&server, cursor);
  }).join();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(status.result, platform::ERROR_EXTENDED_ERROR);
  EXPECT_EQ(status.lastError, platform::ERROR_EXTENDED_ERROR);
  ASSERT_TRUE(status.extended.has_value());
  EXPECT_EQ(status.extended->code, platform::ERROR_HELPER_STOPPED);
  EXPECT_EQ(status.extended->description, "The network helper ended while reading \\\\CRASH");
  EXPECT_EQ(status.extended->provider, "Samba Network");
}

TEST_F(RemoteBackendTest, TheDialogsCallsNeverWaitBehindTheSearch) {
  Flag inHelper;
  RemoteOptions options = Options(1);
  options.onGateQuestion = [&](pid_t, const std::string&) { inHelper.Set(); };
  auto backend = Make(options);
  std::atomic<bool> searchCallEnded{false};
  uint32_t searchResult = 0;
  std::thread search([&] {
    searchResult = backend->FindFirst("\\\\FILES\\gate-hang\\127.0.0.1\\x");
    searchCallEnded = true;
  });
  ASSERT_TRUE(inHelper.WaitFor(10s));
  // The search's only helper is stuck in its call; the dialog's thread is answered all the same.
  EXPECT_EQ(backend->FindFirst("\\\\FILES\\Quenlith\\Suite\\Client\\WIN.version"), 0u);
  EXPECT_FALSE(searchCallEnded.load());

  // The dialog going away ends the search's call now, not at its bound of a minute.
  const std::vector<pid_t> helpers = backend->HelperProcessIds();
  backend->AbandonCalls();
  search.join();
  EXPECT_EQ(searchResult, platform::ERROR_OPERATION_ABORTED);
  ASSERT_EQ(helpers.size(), 2u);
  EXPECT_TRUE(Gone(helpers[1]));
  backend->ResumeCalls();
  EXPECT_EQ(FindFromSearch(*backend, "\\\\FILES\\Quenlith\\Suite\\Client\\WIN.version"), 0u)
      << "later calls are served again";
}

// Given up while the search's helper has not said hello yet: the start ends at once, and until
// the owner's threads have ended no call of theirs starts another helper.
TEST_F(RemoteBackendTest, AbandoningEndsAHelperStillStartingAndStartsNoOtherUntilResumed) {
  auto backend = Make(Options(1));
  ::setenv("TOLLVANE_FAKE_HELPER_SLOW_HELLO", "60000", 1);
  uint32_t result = 0;
  std::thread search([&] { result = backend->FindFirst("\\\\FILES\\Public\\x"); });
  bool starting = false;
  for (int wait = 0; wait < 1000 && !(starting = StartedHelpers() != ""); ++wait)
    std::this_thread::sleep_for(10ms);
  const std::string startedBefore = StartedHelpers();
  backend->AbandonCalls();
  search.join();
  ::unsetenv("TOLLVANE_FAKE_HELPER_SLOW_HELLO");
  ASSERT_TRUE(starting);
  EXPECT_EQ(result, platform::ERROR_OPERATION_ABORTED);
  EXPECT_TRUE(Gone(std::stoi(startedBefore))) << "the starting helper is ended and reaped";
  EXPECT_EQ(backend->HelperProcessIds().size(), 1u);

  EXPECT_EQ(FindFromSearch(*backend, "\\\\FILES\\Public\\x"), platform::ERROR_OPERATION_ABORTED);
  EXPECT_EQ(StartedHelpers(), startedBefore) << "no helper was started";
  EXPECT_EQ(backend->FindFirst("\\\\FILES\\Public\\x"), platform::ERROR_FILE_NOT_FOUND)
      << "the dialog's own calls are served throughout";
  backend->ResumeCalls();
  EXPECT_EQ(FindFromSearch(*backend, "\\\\FILES\\Quenlith\\Suite\\Client\\WIN.version"), 0u);
}

// Ending the program while the dialog's helper still starts ahead does not wait for its hello.
TEST_F(RemoteBackendTest, TheBackendEndsAtOnceWhileTheDialogsHelperStarts) {
  ::setenv("TOLLVANE_FAKE_HELPER_SLOW_HELLO", "60000", 1);
  auto backend = std::make_unique<RemoteBackend>(Options(1));
  bool starting = false;
  for (int wait = 0; wait < 1000 && !(starting = StartedHelpers() != ""); ++wait)
    std::this_thread::sleep_for(10ms);
  ::unsetenv("TOLLVANE_FAKE_HELPER_SLOW_HELLO");
  ASSERT_TRUE(starting);
  const auto before = std::chrono::steady_clock::now();
  backend.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s) << "the hello's bound was awaited";
  EXPECT_TRUE(Gone(std::stoi(StartedHelpers())));
}

TEST_F(RemoteBackendTest, EveryHelperEndsWithTheBackendAndInheritsOnlyItsSocket) {
  auto backend = Make(Options(3));
  std::vector<std::thread> threads;
  for (int thread = 0; thread < 3; ++thread)
    threads.emplace_back([&] { backend->FindFirst("\\\\FILES\\Public\\*"); });
  for (std::thread& thread : threads) thread.join();
  const std::vector<pid_t> helpers = backend->HelperProcessIds();
  ASSERT_GE(helpers.size(), 2u);
  for (pid_t helper : helpers) {
    std::set<std::string> descriptors;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(helper) + "/fd")) {
      const std::string target = std::filesystem::read_symlink(entry.path()).string();
      descriptors.insert(entry.path().filename().string() + " " +
                         (target.rfind("socket:", 0) == 0 ? "socket" : target));
    }
    EXPECT_EQ(descriptors, (std::set<std::string>{"0 /dev/null", "1 /dev/null", "2 /dev/null",
                                                  "3 socket"}));
  }
  backend.reset();
  for (pid_t helper : helpers) EXPECT_TRUE(Gone(helper)) << helper;
}

TEST_F(RemoteBackendTest, AMissingHelperProgramIsRefusedAtTheStart) {
  RemoteOptions options = Options(1);
  options.helperProgram = "/nonexistent/tollvane-network-helper";
  std::string error;
  EXPECT_EQ(platform::remote::CreateRemoteNetwork(error, options), nullptr);
  EXPECT_NE(error.find("/nonexistent/tollvane-network-helper cannot be run"), std::string::npos)
      << error;
}

TEST_F(RemoteBackendTest, AHelperOfAnotherProtocolVersionServesNoCall) {
  const std::string other = std::to_string(platform::remote::kProtocolVersion + 1);
  ::setenv("TOLLVANE_FAKE_HELPER_VERSION", other.c_str(), 1);
  auto backend = std::make_unique<RemoteBackend>(Options(1));
  testing::internal::CaptureStderr();
  EXPECT_EQ(backend->FindFirst("\\\\FILES\\Public\\x"), platform::ERROR_HELPER_STOPPED);
  EXPECT_EQ(FindFromSearch(*backend, "\\\\FILES\\Public\\x"), platform::ERROR_HELPER_STOPPED);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("speaks version " + other + " of its protocol, not " +
                      std::to_string(platform::remote::kProtocolVersion)),
            std::string::npos)
      << said;
  EXPECT_TRUE(backend->HelperProcessIds().empty());
}

// A helper that floods the program with notices or learned names (a hostile one once made it
// hold 798 MB and write a 390 MB ERROR.log) is bounded in each reply, where it is ended as a
// helper that breaks the protocol, and in the length of a line. Over the run the lines are
// bounded where they are written to the log, in the order of the proofs (the backend hands each
// line to the thread whose call left it, and bounds nothing there that would follow the order in
// which calls end).
TEST_F(RemoteBackendTest, NoticesAndLearnedNamesFromAHelperAreBounded) {
  using platform::remote::kMaximumNoticeLength;
  using platform::remote::kMaximumNoticesPerReply;
  auto backend = Make(Options(1));
  struct Case {
    const char* name;
    std::string pattern;
    const char* said;
  };
  const Case cases[] = {
      {"notices", "\\\\BUILD\\notices\\1000000\\10\\x", "sent more notices than one call leaves"},
      {"names", "\\\\BUILD\\learn\\1000000\\x", "sent more learned names than one call finds"},
  };
  std::vector<std::string> kept;
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    testing::internal::CaptureStderr();
    std::vector<std::string> taken;
    EXPECT_EQ(FindFromSearch(*backend, row.pattern, taken), platform::ERROR_HELPER_STOPPED);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(row.said), std::string::npos) << said;
    for (std::string& line : taken) kept.push_back(std::move(line));
    EXPECT_LE(kept.size(), kMaximumNoticesPerReply);
  }

  // Replies within their bounds reach the caller whole, each in its call's turn.
  const std::string small = "\\\\BUILD\\notices\\" + std::to_string(kMaximumNoticesPerReply) + "\\10\\x";
  for (int call = 0; call < 3; ++call) {
    std::vector<std::string> taken;
    ASSERT_NE(FindFromSearch(*backend, small, taken), platform::ERROR_HELPER_STOPPED);
    EXPECT_EQ(taken.size(), kMaximumNoticesPerReply);
  }

  // A line longer than a line of the log is cut, still ending its line.
  auto fresh = Make(Options(1));
  std::vector<std::string> cut;
  ASSERT_NE(FindFromSearch(*fresh, "\\\\BUILD\\notices\\3\\60000\\x", cut), platform::ERROR_HELPER_STOPPED);
  ASSERT_EQ(cut.size(), 3u);
  for (const std::string& line : cut) {
    EXPECT_EQ(line.size(), kMaximumNoticeLength);
    EXPECT_EQ(line.back(), '\n');
  }
}

TEST(SharedHostGate, LearnsABoundedNumberOfNamesInARun) {
  using platform::remote::SharedHostGate;
  platform::gate::SmbOptions options;
  options.discovery = platform::gate::ServerDiscovery::Off;
  SharedHostGate gate(options);
  for (size_t index = 0; index < SharedHostGate::kMaximumLearnedNames + 100; ++index)
    gate.Learn("name-" + std::to_string(index), "127.0.0.1");
  EXPECT_EQ(gate.LearnedNames(), SharedHostGate::kMaximumLearnedNames);
  // A name learned before may change its address; it takes no new room.
  gate.Learn("NAME-0", "127.0.0.2");
  EXPECT_EQ(gate.LearnedNames(), SharedHostGate::kMaximumLearnedNames);
}

}  // namespace
