// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/NetworkBackend.h"
#include "support/FakeNetwork.h"
#include "support/SearchComparison.h"
#include "support/SearchFixture.h"

namespace {

// Checks what a network search logs, finds and posts when it walks a simulated network. Each case
// gives the network as text, the share directories that carry a marker, and the exact results
// expected. One table drives two tests: the first compares a single run with the literal
// expectations, the second passes on only the inputs and leaves the comparison to a helper. The
// order within a test matters: load the network, place the markers, prepare the job, run it, and
// only then read logs, finds or lookups.
struct WalkCase {
  const char* name;
  std::string network;
  std::vector<std::string> markers;  // share directories that prove their location
  // 1 selects the 95 line and 2 the NT line. The visible difference is in the log: only the 95
  // line writes "Total of N entries enumerated" after a server's shares.
  int platformId;
  // Compared as a whole, so a missing, extra or reordered line fails the case.
  std::string serversLog;
  // Order counts, and one share may stand here twice in two spellings when the listing and the
  // fallback both find it.
  std::vector<std::string> finds;
  // False only where opening the root itself fails. A read that fails after the root was opened
  // leaves this true, as in ReadFailsWithExtendedError.
  bool rootOpens;
  // Text printed directly instead of logged. Only the UnreachableServer row expects some.
  std::string standardOutput;
};

// Keeps the log's columns countable. A name starts after 13 + 2 * depth characters: a share at
// depth 3 has "share " (6) and 13 blanks, which makes 19. An access-denied line starts in the
// column of the level that was refused, so 13 for the root's entries and 17 for children at depth
// 2. The count must not be negative, since the cast would turn it into a huge size.
std::string Blanks(int count) { return std::string(static_cast<size_t>(count), ' '); }

// Indentation gives the nesting, and the raw literal takes backslashes as they stand. Quenlit$ is
// hidden, so the walk writes no share line for it, yet the server's own share listing still looks
// at it and can find it there.
const std::string kOffice = R"(network "Sim Net"
  domain WORKGROUP
    server \\ALPHA
      share \\ALPHA\DATA dir=alpha/data
      share \\ALPHA\Quenlit$ dir=alpha/hidden hidden=yes
    server \\BETA
      share \\BETA\PUB dir=beta/pub
)";

// The part of the log that both platforms share. It stops before the first share line because the
// 95 line puts its total there. Both "Looking at" lines come first, since a server's shares are
// listed before the walk descends into it.
const std::string kOfficeHead =
    "unknow cont  Sim Net (Sim Net)\n"
    "domain cont    WORKGROUP (Sim Net)\n"
    "server cont      \\\\ALPHA (Sim Net)\n"
    "Looking at directory: \\\\ALPHA\\DATA \n"
    "Looking at directory: \\\\ALPHA\\Quenlit$ \n";

// A chain of generic containers one below the other, deeper than the walk descends.
std::string Chain(int levels) {
  std::string text;
  // Two more blanks per level make each node the child of the one before. Chain(67) gives N0 to
  // N66, so two nodes lie below N64, the last one the log may show.
  for (int depth = 0; depth < levels; ++depth)
    text += Blanks(depth * 2) + "generic N" + std::to_string(depth) + " provider=P\n";
  return text;
}

std::string ChainLog(int listedLevels) {
  std::string log;
  // N0 stands two blanks after "cont", and each level adds two more, the same columns as in the
  // handwritten logs.
  for (int depth = 0; depth < listedLevels; ++depth)
    log += "generi cont" + Blanks(depth * 2 + 2) + "N" + std::to_string(depth) + " (P)\n";
  // ChainLog(65) lists N0 to N64. N64 is still printed but not opened, so N65 and N66 must not
  // appear. The 64 in the closing line is fixed text, so it agrees with the list only for an
  // argument of 65.
  return log + "Not descending below depth 64: N64\n";
}

// In the network text, open=1208:53 sets the result (rc) to 1208 and the last error (gle) to 53,
// while a single number serves for both. read-fail=1:234 lets one entry through and then fails the
// read with 234. A failure costs only the rest of its own level: with that setting under
// WORKGROUP, ONE is logged, TWO is lost and the walk goes on with OTHER.
std::vector<WalkCase> WalkCases() {
  // The first log column is the entry's type cut to six letters, with "unknow" for types that have
  // no label of their own. "cont" marks a container, and only containers are opened: group G with
  // usage=1 hides its children, while a shareadmin with usage=3 shows them. The name in
  // parentheses is the provider if the text gives one, otherwise the name of the top-level entry.
  return {
      {"EmptyNetwork", "# nothing at all\n", {}, 2, "", {}, true, ""},
      {"RootOpenFails", "root open=53\n", {}, 2, "WNOE(): rc = 53, gle = 53\n", {}, false, ""},
      {"RootOpenFailsWithExtendedError",
       "root open=1208 extended=2138:\"The network is down\":\"Sim Net\"\n",
       {},
       2,
       "WNOE(): rc = 1208, gle = 1208\n"
       "Error 2138 (\"The network is down\") reported by \"Sim Net\".\n",
       {},
       false,
       ""},
      {"ResultAndLastErrorArePrintedApart",
       "root open=1208:53 extended=2138:down:Sim\n",
       {},
       2,
       "WNOE(): rc = 1208, gle = 53\n",
       {},
       false,
       ""},
      {"ExtendedErrorQueryFails",
       "root open=1208 extended=fail\n",
       {},
       2,
       "WNOE(): rc = 1208, gle = 1208\n",
       {},
       false,
       ""},
      {"RootAccessDenied",
       "root open=denied\n",
       {},
       2,
       Blanks(13) + "Error 5 -- access denied\n",
       {},
       false,
       ""},
      {"OfficeOnTheNtLine",
       kOffice,
       {"alpha/hidden", "beta/pub/Quenlith"},
       2,
       kOfficeHead + "share " + Blanks(13) + "\\\\ALPHA\\DATA (Sim Net)\n" +
           "server cont      \\\\BETA (Sim Net)\n"
           "Looking at directory: \\\\BETA\\PUB \n"
           "share " +
           Blanks(13) + "\\\\BETA\\PUB (Sim Net)\n",
       {"\\\\ALPHA\\Quenlit$", "\\\\BETA\\PUB\\Quenlith"},
       true,
       ""},
      {"OfficeOnThe95Line",
       kOffice,
       {"alpha/hidden", "beta/pub/Quenlith"},
       1,
       kOfficeHead + "\nTotal of 2 entries enumerated\n" + "share " + Blanks(13) +
           "\\\\ALPHA\\DATA (Sim Net)\n" +
           "server cont      \\\\BETA (Sim Net)\n"
           "Looking at directory: \\\\BETA\\PUB \n"
           "\nTotal of 1 entries enumerated\n"
           "share " +
           Blanks(13) + "\\\\BETA\\PUB (Sim Net)\n",
       {"\\\\ALPHA\\Quenlit$", "\\\\BETA\\PUB\\Quenlith"},
       true,
       ""},
      {"ProductShareCollectedByTheListingAndAgainByTheFallback",
       "server \\\\ALPHA\n  share \\\\ALPHA\\Quenlith dir=visible\n",
       {"visible"},
       2,
       "server cont  \\\\ALPHA (\\\\ALPHA)\n"
       "Looking at directory: \\\\ALPHA\\Quenlith \n"
       "share " +
           Blanks(9) + "\\\\ALPHA\\Quenlith (\\\\ALPHA)\n",
       {"\\\\ALPHA\\Quenlith", "\\\\ALPHA\\QUENLITH"},
       true,
       ""},
      {"RefusedChildrenAndTheNextSibling",
       "domain WORKGROUP\n  server \\\\ALPHA open=denied\n  server \\\\BETA\n",
       {},
       2,
       "domain cont  WORKGROUP (WORKGROUP)\n"
       "server cont    \\\\ALPHA (WORKGROUP)\n" +
           Blanks(17) + "Error 5 -- access denied\n" + "server cont    \\\\BETA (WORKGROUP)\n",
       {},
       true,
       ""},
      {"ReadFailsWithMoreDataAfterOneEntry",
       "domain WORKGROUP read-fail=1:234\n  generic ONE container=no\n  generic TWO container=no\n"
       "domain OTHER\n",
       {},
       2,
       "domain cont  WORKGROUP (WORKGROUP)\n"
       "generi         ONE (WORKGROUP)\n"
       "WNER(): rc = 234, gle = 234\n"
       "domain cont  OTHER (OTHER)\n",
       {},
       true,
       ""},
      // The walk reads every level in one buffer size: an entry that needs more ends its level.
      {"EntryLargerThanTheBatchEndsItsLevel",
       "domain WORKGROUP\n  generic ONE container=no\n  generic BIG container=no comment=" +
           std::string(7000, 'c') + "\n  generic AFTER container=no\ndomain OTHER\n",
       {},
       2,
       "domain cont  WORKGROUP (WORKGROUP)\n"
       "generi         ONE (WORKGROUP)\n"
       "WNER(): rc = 234, gle = 234\n"
       "domain cont  OTHER (OTHER)\n",
       {},
       true,
       ""},
      {"ReadFailsWithExtendedError",
       "root read-fail=0:1208 extended=59:\"Unexpected network error\":Sim\ndomain NEVER\n",
       {},
       2,
       "WNER(): rc = 1208, gle = 1208\nError 59 (\"Unexpected network error\") reported by "
       "\"Sim\".\n",
       {},
       true,
       ""},
      // The extended report follows the last error, never the result: 1208 with 53 has none,
      // 234 with 1208 has one.
      {"ReadResultAndLastErrorArePrintedApart",
       "root read-fail=0:1208:53 extended=59:gone:Sim\n",
       {},
       2,
       "WNER(): rc = 1208, gle = 53\n",
       {},
       true,
       ""},
      {"ReadFailsWithMoreDataAndAnExtendedLastError",
       "root read-fail=0:234:1208 extended=59:\"Unexpected network error\":Sim\n",
       {},
       2,
       "WNER(): rc = 234, gle = 1208\nError 59 (\"Unexpected network error\") reported by "
       "\"Sim\".\n",
       {},
       true,
       ""},
      {"SmallAndEmptyBatchesLoseNothing",
       "root batch=1 empty-batch=1\ngeneric A container=no\nfile B\nentry C display=12\n",
       {},
       2,
       "generi       A (A)\nunknow       B (B)\nunknow       C (C)\n",
       {},
       true,
       ""},
      {"LabelsAndTheContainerBitAlone",
       "group G usage=1\n  shareadmin \\\\S\\ADMIN$ usage=3\n  directory D container=no\n",
       {},
       2,
       "unknow       G (G)\n",
       {},
       true,
       ""},
      {"ContainersThatAreNeitherServerNorShare",
       "tree T\n  shareadmin \\\\S\\ADMIN$ usage=3\n    directory D container=no\n",
       {},
       2,
       "unknow cont  T (T)\nunknow cont    \\\\S\\ADMIN$ (T)\nunknow           D (T)\n",
       {},
       true,
       ""},
      {"UnreachableServer",
       "server \\\\GONE unreachable=yes\nserver \\\\NEXT container=no\n",
       {},
       2,
       "server cont  \\\\GONE (\\\\GONE)\nWNOE(): rc = 53, gle = 53\nserver       \\\\NEXT "
       "(\\\\NEXT)\n",
       {},
       true,
       "Error: 53\n"},
      {"DepthBound", Chain(67), {}, 2, ChainLog(65), {}, true, ""},
  };
}

TEST(NetworkWalk, LogsFindsAndMessages) {
  for (const WalkCase& test : WalkCases()) {
    SCOPED_TRACE(test.name);
    // A new fixture per row keeps the logs, messages and markers of one row out of the next.
    SearchFixture fixture;
    std::string error;
    // A network text that fails to load ends the whole test, not just this row, because ASSERT
    // returns from the function.
    ASSERT_TRUE(fixture.LoadNetwork(test.network, &error)) << error;
    for (const std::string& directory : test.markers) fixture.PlaceMarker(directory);
    TestSearchJob job;
    fixture.Prepare(job, test.platformId);

    // The capture has to be read before the next row starts another. The check in between is an
    // EXPECT, which does not return, so a failing run still closes the capture.
    testing::internal::CaptureStdout();
    // The run returns 0 even when the root cannot be opened; that failure shows in the log alone.
    EXPECT_EQ(fixture.RunHere(job), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), test.standardOutput);

    EXPECT_EQ(fixture.ServersLog(), test.serversLog);
    EXPECT_EQ(SearchFixture::Finds(job), test.finds);
    const int count = static_cast<int>(test.finds.size());
    // JOB_DONE is expected in every row, including those whose root does not open.
    EXPECT_EQ(fixture.Window().Messages(),
              MessagesOfSearch(count, JOB_DONE, test.rootOpens ? count : 0));
  }
}

// The walk's table once more with the network serving many calls at once: the servers are
// worked side by side, and nothing of what the search writes, finds or posts may change.
TEST(SearchJobAtConcurrency, WalkTable) {
  for (const WalkCase& test : WalkCases()) {
    SCOPED_TRACE(test.name);
    // The row's expected log, finds and output are not passed on. Whether the results are right is
    // settled by LogsFindsAndMessages; this test asks only whether they stay the same.
    SearchSetup setup;
    setup.network = test.network;
    setup.markers = test.markers;
    setup.platformId = test.platformId;
    ExpectSameAtEveryConcurrency(setup);
  }
}

// A find in one share must not end the search in its neighbour. Only the hidden share carries a
// marker, so the lookups beneath \\ALPHA\DATA are the evidence.
TEST(NetworkWalk, ShareInsideAProvenServerIsStillProbed) {
  SearchFixture fixture;
  ASSERT_TRUE(fixture.LoadNetwork(kOffice));
  fixture.PlaceMarker("alpha/hidden");
  TestSearchJob job;
  fixture.Prepare(job);
  fixture.RunHere(job);
  const std::vector<std::string> lookups = fixture.Backend().Lookups();
  // Both names, Quenlit$ and Quenlith, are tried beneath the share, each with a lookup of its own.
  EXPECT_NE(std::find(lookups.begin(), lookups.end(), "\\\\ALPHA\\DATA\\Quenlit$\\*"),
            lookups.end());
  EXPECT_NE(std::find(lookups.begin(), lookups.end(), "\\\\ALPHA\\DATA\\Quenlith\\*"),
            lookups.end());
  // The server's listing proved a share, so the server itself is not probed.
  EXPECT_EQ(std::find(lookups.begin(), lookups.end(), "\\\\ALPHA\\Quenlith\\*"), lookups.end());
}

// Names from the network that could break a log line or name another share: control bytes are
// written escaped, and a share met as \\ALPHA\back\slash (a name with a backslash, legal on
// the server) is never probed as the share "back" with the path "slash".
TEST(NetworkWalk, HostileNamesAreEscapedAndNeverProvenAsAnotherShare) {
  SearchFixture fixture;
  // Quoted names in the network text have escapes of their own, so their backslashes are doubled
  // once more: eight in the source become four in the text and two in the name. That also lets
  // \x01 and \n reach the name as real control bytes.
  ASSERT_TRUE(fixture.LoadNetwork(
      "server \\\\ALPHA\n"
      "  share \\\\ALPHA\\back dir=wrong\n"
      "  share \"\\\\\\\\ALPHA\\\\back\\\\slash\" dir=real\n"
      "  share \"\\\\\\\\ALPHA\\\\ctl\\x01\\nname\" dir=ctl\n"
      "server \"\\\\\\\\EVIL\\x0aserver\\x1b[2J\" container=no\n"));
  fixture.PlaceMarker("wrong/slash");           // what the listing would prove
  fixture.PlaceMarker("wrong/slash/Quenlit$");  // what the probe would prove
  // The one marker that should lead to a find, which shows that control bytes alone do not
  // disqualify a share.
  fixture.PlaceMarker("ctl");
  TestSearchJob job;
  fixture.Prepare(job);
  testing::internal::CaptureStdout();
  fixture.RunHere(job);
  testing::internal::GetCapturedStdout();

  // The find keeps the raw bytes 0x01 and newline, because it must still name the real share.
  // Escaping happens only on the way into the logs.
  EXPECT_EQ(SearchFixture::Finds(job), std::vector<std::string>{"\\\\ALPHA\\ctl\x01\nname"});
  for (const std::string& lookup : fixture.Backend().Lookups())
    EXPECT_EQ(lookup.find("\\back\\slash"), std::string::npos) << lookup;
  // The share with the extra backslash is still listed and logged; it is only left out of the
  // probes, with a line that says so.
  EXPECT_EQ(fixture.ServersLog(),
            "server cont  \\\\ALPHA (\\\\ALPHA)\n"
            "Looking at directory: \\\\ALPHA\\back \n"
            "Looking at directory: \\\\ALPHA\\slash \n"  // the simulated service's name for it
            "Looking at directory: \\\\ALPHA\\ctl\\x01\\x0aname \n"
            "share          \\\\ALPHA\\back (\\\\ALPHA)\n"
            "share          \\\\ALPHA\\back\\slash (\\\\ALPHA)\n"
            "Left out of probes: \\\\ALPHA\\back\\slash names more than a server and a share\n"
            "share          \\\\ALPHA\\ctl\\x01\\x0aname (\\\\ALPHA)\n"
            "server       \\\\EVIL\\x0aserver\\x1b[2J (\\\\EVIL\\x0aserver\\x1b[2J)\n");
  const std::string errorLog = fixture.ErrorLog();
  EXPECT_NE(errorLog.find("location: \\\\ALPHA\\ctl\\x01\\x0aname\\Suite\\Client\\WIN.version\n"),
            std::string::npos)
      << errorLog;
  // The cast is needed where char is signed: a byte of 0x80 or above would be negative there and
  // fail the comparison with 0x20.
  for (const char byte : fixture.ServersLog() + errorLog)
    EXPECT_TRUE(byte == '\n' || static_cast<unsigned char>(byte) >= 0x20) << static_cast<int>(byte);
}

// A level is read until the provider says it is done, however many batches that takes: one
// entry a batch, more batches than any bound a reader could set for a real level.
TEST(NetworkWalk, ALongLevelIsReadToItsEnd) {
  constexpr int kEntries = 100'002;
  std::string network = "root batch=1\n";
  for (int entry = 0; entry < kEntries; ++entry)
    network += "generic G" + std::to_string(entry) + " container=no\n";
  SearchFixture fixture;
  ASSERT_TRUE(fixture.LoadNetwork(network));
  TestSearchJob job;
  fixture.Prepare(job);
  fixture.RunHere(job);
  const std::string log = fixture.ServersLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), kEntries);
  EXPECT_EQ(log.find("WNER"), std::string::npos);
  EXPECT_NE(log.find("generi       G100001 (G100001)\n"), std::string::npos);
  EXPECT_EQ(fixture.Window().Messages(), MessagesOfSearch(0, JOB_DONE, 0));
}

// What no real level does is cut as a failed read: a provider that keeps answering with empty
// batches. A run of them that a level may have (one after another entry) is read past.
TEST(NetworkWalk, AProviderThatAnswersEmptyBatchesWithoutEndIsAFailedRead) {
  struct Case {
    const char* name;
    int emptyBatches;
    std::string serversLog;
  };
  const std::string first = "generi       FIRST (Fake)\n";
  const Case cases[] = {
      {"empty batches a level may hold", 1023, first + "generi       SECOND (Fake)\n"},
      {"empty batches without end", 1'000'000, first + "WNER(): rc = 59, gle = 59\n"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    FakeNetwork::Level level;
    level.reads.push_back(FakeNetwork::Entry(FakeNetwork::MakeEntry(0, "FIRST")));
    level.reads.insert(level.reads.end(), static_cast<size_t>(row.emptyBatches),
                       FakeNetwork::Status(platform::kEndOfBatch));
    level.reads.push_back(FakeNetwork::Entry(FakeNetwork::MakeEntry(0, "SECOND")));
    auto network = std::make_unique<FakeNetwork>();
    network->SetLevel("", std::move(level));
    SearchFixture fixture;
    fixture.UseNetwork(std::move(network));
    TestSearchJob job;
    fixture.Prepare(job);
    fixture.RunHere(job);
    EXPECT_EQ(fixture.ServersLog(), row.serversLog);
  }
}

// A share name that holds a right-to-left override (\\EVIL4\<RLO>txt.exe would read as
// \\EVIL4\exe.txt) and a server name that is not UTF-8 reach neither log raw.
TEST(NetworkWalk, BidirectionalControlsAndIllFormedNamesAreEscapedInBothLogs) {
  SearchFixture fixture;
  ASSERT_TRUE(fixture.LoadNetwork(
      "server \\\\EVIL4\n"
      "  share \"\\\\\\\\EVIL4\\\\\\xe2\\x80\\xaetxt.exe\" dir=rlo\n"
      "server \"\\\\\\\\D\\xe4T\" container=no\n"));
  fixture.PlaceMarker("rlo");
  TestSearchJob job;
  fixture.Prepare(job);
  testing::internal::CaptureStdout();
  fixture.RunHere(job);
  testing::internal::GetCapturedStdout();

  EXPECT_EQ(SearchFixture::Finds(job), std::vector<std::string>{"\\\\EVIL4\\\xe2\x80\xaetxt.exe"})
      << "the find keeps its bytes";
  const std::string serversLog = fixture.ServersLog();
  const std::string errorLog = fixture.ErrorLog();
  EXPECT_NE(serversLog.find("share          \\\\EVIL4\\\\xe2\\x80\\xaetxt.exe (\\\\EVIL4)\n"),
            std::string::npos)
      << serversLog;
  EXPECT_NE(serversLog.find("server       \\\\D\\xe4T (\\\\D\\xe4T)\n"), std::string::npos) << serversLog;
  EXPECT_NE(errorLog.find("location: \\\\EVIL4\\\\xe2\\x80\\xaetxt.exe\\Suite\\Client\\WIN.version\n"),
            std::string::npos)
      << errorLog;
  for (const std::string& log : {serversLog, errorLog}) {
    EXPECT_EQ(log.find("\xe2\x80\xae"), std::string::npos);
    EXPECT_EQ(log.find("\xe4"), std::string::npos);
  }
}

TEST(NetworkWalk, LoggingOffWritesNoFile) {
  SearchSettings quiet;
  quiet.logging = 0;
  SearchFixture fixture(quiet);
  // The extra server fails to open, so the run meets an error as well as a find, and both would
  // have something to log.
  ASSERT_TRUE(fixture.LoadNetwork(kOffice + "server \\\\GONE open=53\n"));
  fixture.PlaceMarker("alpha/hidden");
  TestSearchJob job;
  fixture.Prepare(job);
  fixture.RunHere(job);
  EXPECT_EQ(SearchFixture::Finds(job), std::vector<std::string>{"\\\\ALPHA\\Quenlit$"});
  // The files must not exist at all; an empty one would fail too.
  EXPECT_FALSE(fixture.Directory().Exists("servers.txt"));
  EXPECT_FALSE(fixture.Directory().Exists("ERROR.log"));
}

}  // namespace
