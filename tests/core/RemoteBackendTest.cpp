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
#include <future>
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
#include "base/TextConversion.h"
#include "network/remote/RemoteBackend.h"
#include "network/remote/HandedOn.h"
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

  // A helper is inside a call that it will never answer.
  bool AHelperHangs() const {
    for (int wait = 0; wait < 1000; ++wait) {
      if (directory_.Exists("network.txt.hanging")) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  // What each helper was told and asked, in order, by its process id.
  std::map<pid_t, std::vector<std::string>> CallsByHelper() const {
    std::map<pid_t, std::vector<std::string>> byHelper;
    for (const ServedCall& served : Served())
      byHelper[served.helper].push_back(served.call + " " + served.about);
    return byHelper;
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

// Each thread of the search keeps one helper for all its calls, whatever they are, and they reach
// it in the order the thread made them; threads at work at the same time get helpers of their
// own, so that a server worked on one thread sees one helper and one set of connections.
TEST_F(RemoteBackendTest, AThreadsCallsGoToOneHelperInOrder) {
  auto backend = Make(Options(4));
  constexpr int kThreads = 3;
  constexpr int kCalls = 12;
  std::vector<std::thread> threads;
  for (int thread = 0; thread < kThreads; ++thread)
    threads.emplace_back([&, thread] {
      const std::string server = "\\\\S" + std::to_string(thread);
      for (int call = 0; call < kCalls; ++call) {
        if (call % 3 == 0) {
          platform::NetEntry entry;
          entry.displayType = platform::RESOURCEDISPLAYTYPE_SERVER;
          entry.usage = platform::RESOURCEUSAGE_CONTAINER;
          entry.remoteName = server;
          std::unique_ptr<platform::EnumCursor> cursor;
          backend->OpenEnum(&entry, cursor);
        } else if (call % 3 == 1) {
          platform::ShareBatchNT batch;
          backend->ShareEnumNT(platform::WideFromNarrow(server), 0, batch);
        } else {
          backend->FindFirst(server + "\\share\\" + std::to_string(call));
        }
      }
    });
  for (std::thread& thread : threads) thread.join();

  std::map<std::string, std::set<pid_t>> helpersOf;
  std::map<std::string, std::vector<std::string>> order;
  for (const ServedCall& served : Served()) {
    const std::string server = served.about.substr(0, served.about.find('\\', 2));
    if (server.rfind("\\\\S", 0) != 0) continue;
    helpersOf[server].insert(served.helper);
    order[server].push_back(served.call + " " + served.about);
  }
  std::set<pid_t> used;
  for (int thread = 0; thread < kThreads; ++thread) {
    const std::string server = "\\\\S" + std::to_string(thread);
    SCOPED_TRACE(server);
    ASSERT_EQ(helpersOf[server].size(), 1u);
    used.insert(*helpersOf[server].begin());
    std::vector<std::string> expected;
    for (int call = 0; call < kCalls; ++call)
      expected.push_back(call % 3 == 0   ? "OpenEnum " + server
                         : call % 3 == 1 ? "ShareEnumNT " + server
                                         : "FindFirst " + server + "\\share\\" + std::to_string(call));
    EXPECT_EQ(order[server], expected);
  }
  EXPECT_EQ(used.size(), static_cast<size_t>(kThreads)) << "threads at work at once share no helper";
}

// The survey's helper keeps what it took: the program reads its lines, and that helper alone is
// told to build its tree from it (the whole survey, the browsed workgroups that never left it
// included) or to drop it, however the program's copy was changed since.
TEST_F(RemoteBackendTest, TheSurveyStaysInTheHelperThatTookIt) {
  ::setenv("TOLLVANE_FAKE_HELPER_SURVEY", "0", 1);
  auto backend = Make(Options(3));
  std::thread([&] {
    platform::SourceSurvey survey = backend->SurveySources();
    ASSERT_EQ(survey.lines.size(), 1u);
    EXPECT_TRUE(survey.taken);
    EXPECT_TRUE(survey.browsed.empty()) << "the browsed workgroups are the helper's own";
    const std::string line = survey.lines[0];
    survey.lines[0] = "changed by the program\n";
    backend->UseSurvey(survey);
    platform::NetEntry workgroup;
    workgroup.displayType = platform::RESOURCEDISPLAYTYPE_DOMAIN;
    workgroup.remoteName = "WORKGROUP";
    std::unique_ptr<platform::EnumCursor> cursor;
    backend->OpenEnum(&workgroup, cursor);
    backend->UseSurvey({});
    const pid_t surveyor = LastServer("SurveySources", "");
    ASSERT_NE(surveyor, 0);
    EXPECT_EQ(line, "surveyed by " + std::to_string(surveyor) + "\n");
    EXPECT_EQ(CallsByHelper()[surveyor],
              (std::vector<std::string>{"SurveySources ", "UseSurvey " + line.substr(0, line.size() - 1) + " whole",
                                        "OpenEnum WORKGROUP", "UseSurvey none"}));
  }).join();
  ::unsetenv("TOLLVANE_FAKE_HELPER_SURVEY");
}

// The search's helpers start together when its survey begins, not one by one as calls come:
// while the survey's own helper still says hello, the others are running already. When the
// browse names more servers than started, the pool starts helpers for them at once, up to its
// size.
TEST_F(RemoteBackendTest, TheSearchsHelpersStartWhenItsSurveyBegins) {
  ::setenv("TOLLVANE_FAKE_HELPER_SURVEY", "10", 1);
  auto backend = Make(Options(12));
  ::setenv("TOLLVANE_FAKE_HELPER_SLOW_HELLO", "500", 1);
  size_t whenBegun = 0;
  std::thread([&] {
    EXPECT_EQ(backend->BeginSurvey().size(), 10u);
    whenBegun = backend->HelperProcessIds().size();
  }).join();
  ::unsetenv("TOLLVANE_FAKE_HELPER_SLOW_HELLO");
  ::unsetenv("TOLLVANE_FAKE_HELPER_SURVEY");
  // The dialog's helper, and the first eight of the search's at once.
  EXPECT_GE(whenBegun, 1u + 8u);
  size_t running = 0;
  for (int wait = 0; wait < 500 && (running = backend->HelperProcessIds().size()) < 12; ++wait)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(running, 1u + 11u) << "one helper for each named server beside the survey's";
}

// A helper never waits on the program in the middle of a call: what discovery learned in one
// helper comes back in its reply and goes to every other helper with its next request, once.
TEST_F(RemoteBackendTest, NamesLearnedInOneHelperAreHandedToTheOthersOnce) {
  auto backend = Make(Options(3));
  // The learner's thread lives on while the other works, as the search's threads do.
  std::promise<void> learned;
  std::promise<void> done;
  std::thread learning([&] {
    EXPECT_NE(backend->FindFirst("\\\\BUILD\\learn\\2\\x"), platform::ERROR_HELPER_STOPPED);
    learned.set_value();
    done.get_future().wait();
  });
  learned.get_future().wait();
  std::thread other([&] {
    backend->FindFirst("\\\\FILES\\Public\\x");
    backend->FindFirst("\\\\FILES\\Public\\y");
  });
  other.join();
  done.set_value();
  learning.join();
  EXPECT_EQ(backend->FindFirst("\\\\FILES\\Public\\z"), platform::ERROR_FILE_NOT_FOUND);
  const pid_t learner = LastServer("FindFirst", "\\\\BUILD\\learn\\2\\x");
  const std::string learned0 = "learned-" + std::to_string(learner) + "-0 127.0.0.1";
  const std::string learned1 = "learned-" + std::to_string(learner) + "-1 127.0.0.1";
  size_t told = 0;
  for (const auto& [helper, calls] : CallsByHelper()) {
    SCOPED_TRACE(helper);
    std::vector<std::string> adopted;
    for (const std::string& call : calls)
      if (call.rfind("Adopted ", 0) == 0) adopted.push_back(call.substr(8));
    if (helper == learner) {
      EXPECT_TRUE(adopted.empty()) << "the learner is not told its own names";
      continue;
    }
    EXPECT_EQ(adopted, (std::vector<std::string>{learned0, learned1}));
    told += adopted.empty() ? 0 : 1;
  }
  EXPECT_EQ(told, 2u) << "the search's other helper and the dialog's";
}

// A host that one helper found silent costs its bound there alone: the verdict comes back with
// that call's reply and goes to every other helper with its next request, and none probes it
// again, the verdict's own helper included.
TEST_F(RemoteBackendTest, AHostFoundUnreachableInOneHelperIsProbedThereAlone) {
  auto backend = Make(Options(3));
  std::promise<void> probed;
  std::promise<void> done;
  std::thread first([&] {
    EXPECT_EQ(backend->FindFirst("\\\\silent-1\\gate\\silent-1\\x"), platform::ERROR_SEM_TIMEOUT);
    probed.set_value();
    done.get_future().wait();
    EXPECT_EQ(backend->FindFirst("\\\\silent-1\\gate\\silent-1\\y"), platform::ERROR_SEM_TIMEOUT);
  });
  probed.get_future().wait();
  std::thread second([&] {
    EXPECT_EQ(backend->FindFirst("\\\\silent-1\\gate\\silent-1\\z"), platform::ERROR_SEM_TIMEOUT);
  });
  second.join();
  done.set_value();
  first.join();
  EXPECT_EQ(backend->FindFirst("\\\\silent-1\\gate\\silent-1\\w"), platform::ERROR_SEM_TIMEOUT);
  std::vector<pid_t> probers;
  for (const ServedCall& served : Served())
    if (served.call == "Probed") probers.push_back(served.helper);
  EXPECT_EQ(probers, std::vector<pid_t>{LastServer("FindFirst", "\\\\silent-1\\gate\\silent-1\\x")});
}

// The user's answer reaches each helper once, with its next request, and an answer withdrawn
// (the server refused it) is taken back from every helper that was handed it, so that none
// offers it again; an answer for another share adds that one alone. The request that carries
// the password is wiped once sent.
TEST_F(RemoteBackendTest, AnAnswerReachesEveryHelperOnceAndAWithdrawnOneIsTakenBack) {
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

  ASSERT_EQ(backend->SupplyCredentials("\\\\FILES\\Nightly", &typed), platform::ERROR_SUCCESS);
  EXPECT_EQ(backend->FindFirst("\\\\FILES\\Public\\x"), platform::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(FindFromSearch(*backend, "\\\\FILES\\Public\\x"), platform::ERROR_FILE_NOT_FOUND);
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
    EXPECT_EQ(told, (std::vector<std::string>{"Given \\\\files\\private", "Given \\\\files\\nightly",
                                              "Forgotten \\\\files\\private"}));
  }
}

// A helper started in place of one that died holds what the user answered before its first
// call: the answers of the run are the program's, not the dead helper's.
TEST_F(RemoteBackendTest, CredentialsReachAHelperStartedAfterOneDied) {
  auto backend = Make(Options(1));
  const platform::Credentials typed{"alice", "OFFICE", platform::SecretText("a-typed-password")};
  ASSERT_EQ(backend->SupplyCredentials("\\\\FILES\\Private", &typed), platform::ERROR_SUCCESS);
  EXPECT_EQ(FindFromSearch(*backend, "\\\\FILES\\Public\\x"), platform::ERROR_FILE_NOT_FOUND);
  const pid_t first = LastServer("FindFirst", "\\\\FILES\\Public\\x");
  testing::internal::CaptureStderr();
  EXPECT_EQ(FindFromSearch(*backend, "\\\\BUILD\\crash\\x"), platform::ERROR_HELPER_STOPPED);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(FindFromSearch(*backend, "\\\\FILES\\Public\\y"), platform::ERROR_FILE_NOT_FOUND);
  const pid_t second = LastServer("FindFirst", "\\\\FILES\\Public\\y");
  ASSERT_NE(second, first);
  EXPECT_EQ(CallsByHelper()[second],
            (std::vector<std::string>{"Given \\\\FILES\\Private", "FindFirst \\\\FILES\\Public\\y"}));
}

TEST_F(RemoteBackendTest, HelperCountComesFromTheEnvironmentWithinBounds) {
  struct Case {
    const char* setting;
    size_t expected;
  };
  // Not the machine's cores: the memory bound's.
  const size_t byMemory = 32;
  const Case cases[] = {{"1", 1}, {"12", 12}, {"64", 64}, {"0", byMemory},
                        {"65", byMemory}, {"3x", byMemory}, {"", byMemory}, {"-2", byMemory}};
  for (const Case& row : cases) {
    ::setenv("TOLLVANE_NETWORK_HELPERS", row.setting, 1);
    EXPECT_EQ(platform::remote::SearchHelperCount(), row.expected) << row.setting;
  }
  ::unsetenv("TOLLVANE_NETWORK_HELPERS");
  EXPECT_EQ(platform::remote::SearchHelperCount(), byMemory);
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
  // Killed once the request is sent, by a call that the helper would never answer: it is inside
  // the call when it dies.
  RemoteOptions options = Options(1);
  options.onRequestSent = [](pid_t helper, const std::string& about) {
    if (about.find("\\kill-here\\") != std::string::npos) ::kill(helper, SIGKILL);
  };
  auto backend = Make(options);
  testing::internal::CaptureStderr();
  EXPECT_EQ(FindFromSearch(*backend, "\\\\FILES\\hang\\kill-here\\x"), platform::ERROR_HELPER_STOPPED);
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
  auto backend = Make(Options(1));
  std::atomic<bool> searchCallEnded{false};
  uint32_t searchResult = 0;
  std::thread search([&] {
    searchResult = backend->FindFirst("\\\\FILES\\hang\\x");
    searchCallEnded = true;
  });
  ASSERT_TRUE(AHelperHangs());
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
// hold 798 MB and write a 390 MB ERROR.log) breaks the protocol with a reply beyond its bounds,
// and is ended for it. Over the run the lines are bounded where they are written to the log, in
// the order of the proofs (the backend hands each line to the thread whose call left it, and
// bounds nothing there that would follow the order in which calls end); a line is cut to a line
// of the log.
TEST_F(RemoteBackendTest, NoticesAndLearnedNamesFromAHelperAreBounded) {
  using platform::remote::kMaximumLearnedPerMessage;
  using platform::remote::kMaximumNoticeLength;
  using platform::remote::kMaximumNoticesPerReply;
  auto backend = Make(Options(1));
  struct Case {
    const char* name;
    std::string pattern;
  };
  const Case cases[] = {
      {"notices", "\\\\BUILD\\flood\\" + std::to_string(kMaximumNoticesPerReply + 1) + "\\0\\x"},
      {"names", "\\\\BUILD\\flood\\0\\" + std::to_string(kMaximumLearnedPerMessage + 1) + "\\x"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    testing::internal::CaptureStderr();
    std::vector<std::string> taken;
    EXPECT_EQ(FindFromSearch(*backend, row.pattern, taken), platform::ERROR_HELPER_STOPPED);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("sent a malformed reply"), std::string::npos) << said;
    EXPECT_TRUE(taken.empty());
  }

  // Replies within their bounds reach the caller whole, each in its call's turn; a call that left
  // more lines than a reply holds says the first of them.
  for (const size_t left : {kMaximumNoticesPerReply, kMaximumNoticesPerReply, 10 * kMaximumNoticesPerReply}) {
    std::vector<std::string> taken;
    ASSERT_NE(FindFromSearch(*backend, "\\\\BUILD\\notices\\" + std::to_string(left) + "\\10\\x", taken),
              platform::ERROR_HELPER_STOPPED);
    EXPECT_EQ(taken.size(), kMaximumNoticesPerReply);
  }

  // A line longer than a line of the log is cut, still ending its line.
  std::vector<std::string> cut;
  ASSERT_NE(FindFromSearch(*backend, "\\\\BUILD\\notices\\3\\60000\\x", cut), platform::ERROR_HELPER_STOPPED);
  ASSERT_EQ(cut.size(), 3u);
  for (const std::string& line : cut) {
    EXPECT_EQ(line.size(), kMaximumNoticeLength);
    EXPECT_EQ(line.back(), '\n');
  }
}

TEST(HandedOn, KeepsABoundedNumberOfHostsInARun) {
  using Names = platform::remote::HandedOn<platform::remote::LearnedName>;
  Names names;
  for (size_t index = 0; index < Names::kMaximumHosts + 100; ++index)
    names.Add({{"name-" + std::to_string(index), "127.0.0.1"}});
  EXPECT_EQ(names.Count(), Names::kMaximumHosts);
  // A name learned before may change its address; it takes no new room, and the new address is
  // handed on. Learned again at the same address, it is not handed on twice.
  const auto [before, after] = names.Add({{"NAME-0", "127.0.0.2"}, {"name-0", "127.0.0.2"}});
  EXPECT_EQ(after, before + 1);
  EXPECT_EQ(names.Count(), Names::kMaximumHosts);
  const auto handed = names.Since(before, 10);
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0].address, "127.0.0.2");
  EXPECT_EQ(names.Since(0, 5).size(), 5u);
}

}  // namespace
