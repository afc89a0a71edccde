// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Logs.h"
#include "base/TextConversion.h"
#include "support/AppFixture.h"
#include "support/SearchComparison.h"
#include "support/SearchFixture.h"

namespace {

struct ListingCase {
  const char* name;
  int platformId;
  std::string server;  // the lines below a server line; the server is \\ALPHA
  std::vector<std::string> markers;
  bool result;
  std::string serversLog;
  std::string standardOutput;
  std::vector<std::string> finds;
};

std::string Looking(const std::string& share) {
  return "Looking at directory: \\\\ALPHA\\" + share + " \n";
}

std::string ManyShares(int count) {
  std::string text;
  for (int index = 0; index < count; ++index)
    text += "  share \\\\ALPHA\\S" + std::to_string(100 + index) + " dir=many\n";
  return text;
}

std::string LookingAtMany(int count) {
  std::string log;
  for (int index = 0; index < count; ++index) log += Looking("S" + std::to_string(100 + index));
  return log;
}

const std::string kTwoShares =
    "  share \\\\ALPHA\\DATA dir=data\n  share \\\\ALPHA\\Quenlit$ dir=hidden hidden=yes\n";

std::vector<ListingCase> ListingCases() {
  const std::vector<std::string> hiddenFound{"\\\\ALPHA\\Quenlit$"};
  return {
      {"NtWithoutShares", 2, "", {}, false, "", "", {}},
      {"NtTriesEveryShareAndProvesOne",
       2,
       kTwoShares,
       {"hidden"},
       true,
       Looking("DATA") + Looking("Quenlit$"),
       "",
       hiddenFound},
      {"NtTriesAdministrativeSharesButNotUnlistedOnes",
       2,
       "  share \\\\ALPHA\\C$ hidden=yes\n  share \\\\ALPHA\\IPC$ hidden=yes\n"
       "  share \\\\ALPHA\\SECRET listed=no dir=hidden\n",
       {"hidden"},
       false,
       Looking("C$") + Looking("IPC$"),
       "",
       {}},
      {"NtProvesNothing", 2, kTwoShares, {}, false, Looking("DATA") + Looking("Quenlit$"), "", {}},
      {"NtServiceFails", 2, "nt=53\n" + kTwoShares, {"hidden"}, false, "", "Error: 53\n", {}},
      // 0x80070035: a status with the top bit set prints as the negative number it is.
      {"NtServiceFailsWithTheTopBitSet", 2, "nt=2147942453\n" + kTwoShares, {"hidden"}, false, "",
       "Error: -2147024843\n", {}},
      // A server that keeps answering "more data" without ever delivering a name would hold
      // the search for good; the listing ends there.
      {"NtMoreDataWithoutNamesEndsTheListing", 2, "nt=234\n" + kTwoShares, {"hidden"}, false, "",
       "", {}},
      {"NtResumesAcrossBatches",
       2,
       "nt-batch=1\n" + kTwoShares + "  share \\\\ALPHA\\LAST dir=last\n",
       {"last"},
       true,
       Looking("DATA") + Looking("Quenlit$") + Looking("LAST"),
       "",
       {"\\\\ALPHA\\LAST"}},
      {"NtFailsAfterAProvenBatch",
       2,
       "nt-batch=1 nt-fail-after=1:59\n" + kTwoShares,
       {"data"},
       true,
       Looking("DATA"),
       "Error: 59\n",
       {"\\\\ALPHA\\DATA"}},
      {"NtFailsAfterAnUnprovenBatch",
       2,
       "nt-batch=1 nt-fail-after=1:59\n" + kTwoShares,
       {"hidden"},
       false,
       Looking("DATA"),
       "Error: 59\n",
       {}},
      {"NtWideNameWithUnpairedSurrogate",
       2,
       "  share \"\\\\\\\\ALPHA\\\\A\\uD800B\"\n",
       {},
       false,
       Looking("A?B"),
       "",
       {}},
      {"NinetyFiveWithoutShares", 1, "", {}, false, "\nTotal of 0 entries enumerated\n", "", {}},
      {"NinetyFiveProvesOne",
       1,
       kTwoShares,
       {"hidden"},
       true,
       Looking("DATA") + Looking("Quenlit$") + "\nTotal of 2 entries enumerated\n",
       "",
       hiddenFound},
      {"NinetyFiveProvesNothing",
       1,
       kTwoShares,
       {},
       false,
       Looking("DATA") + Looking("Quenlit$") + "\nTotal of 2 entries enumerated\n",
       "",
       {}},
      {"OtherPlatformTakesTheNinetyFiveListing",
       0,
       kTwoShares,
       {"hidden"},
       true,
       Looking("DATA") + Looking("Quenlit$") + "\nTotal of 2 entries enumerated\n",
       "",
       hiddenFound},
      {"NinetyFiveServiceFails",
       1,
       "9x=53\n" + kTwoShares,
       {"hidden"},
       false,
       "A system error has occurred: 53\n",
       "",
       {}},
      {"NinetyFiveMoreDataKeepsTheFindsButFails",
       1,
       "9x-more=yes\n" + kTwoShares,
       {"hidden"},
       false,
       Looking("DATA") + Looking("Quenlit$") + "Not all entries have been enumerated\n",
       "",
       hiddenFound},
      {"NinetyFiveFewerReadThanAvailable",
       1,
       "9x-available=5\n" + kTwoShares,
       {},
       false,
       Looking("DATA") + Looking("Quenlit$") + "Not all entries have been enumerated\n",
       "",
       {}},
      {"NinetyFiveBufferHoldsTwentyRecords",
       1,
       ManyShares(22),
       {"many"},
       false,
       LookingAtMany(20) + "Not all entries have been enumerated\n",
       "",
       [] {
         std::vector<std::string> finds;
         for (int index = 0; index < 20; ++index)
           finds.push_back("\\\\ALPHA\\S" + std::to_string(100 + index));
         return finds;
       }()},
      {"NinetyFiveNameFillsItsFieldWithoutTerminator",
       1,
       "  share \\\\ALPHA\\ABCDEFGHIJKLMNOP\n  share \\\\ALPHA\\ABCDEFGHIJKL\n",
       {},
       false,
       Looking("ABCDEFGHIJKLM") + Looking("ABCDEFGHIJKL") + "\nTotal of 2 entries enumerated\n",
       "",
       {}},
  };
}

// The first server line carries the case's server keys when the case starts with some.
std::string Network(const std::string& server) {
  if (!server.empty() && server[0] != ' ') {
    const size_t end = server.find('\n');
    return "server \\\\ALPHA " + server.substr(0, end) + "\n" + server.substr(end + 1);
  }
  return "server \\\\ALPHA\n" + server;
}

TEST(ShareListing, EveryServiceAnswer) {
  for (const ListingCase& test : ListingCases()) {
    SCOPED_TRACE(test.name);
    SearchFixture fixture;
    std::string error;
    ASSERT_TRUE(fixture.LoadNetwork(Network(test.server), &error)) << error;
    for (const std::string& directory : test.markers) fixture.PlaceMarker(directory);
    TestSearchJob job;
    fixture.Prepare(job, test.platformId);

    testing::internal::CaptureStdout();
    EXPECT_EQ(job.ListServerShares("\\\\ALPHA"), test.result);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), test.standardOutput);
    EXPECT_EQ(fixture.ServersLog(), test.serversLog);
    EXPECT_EQ(SearchFixture::Finds(job), test.finds);
  }
}

// Each listing's network as a whole search, one call at a time and many at once.
TEST(SearchJobAtConcurrency, ListingTable) {
  for (const ListingCase& test : ListingCases()) {
    SCOPED_TRACE(test.name);
    SearchSetup setup;
    setup.network = Network(test.server);
    setup.markers = test.markers;
    setup.platformId = test.platformId;
    ExpectSameAtEveryConcurrency(setup);
  }
}

// A failed proof leaves its trace only in ERROR.log, through the location rules.
TEST(ShareListing, UnprovenShareIsTracedInTheErrorLogOnly) {
  SearchFixture fixture;
  ASSERT_TRUE(fixture.LoadNetwork("server \\\\ALPHA\n  share \\\\ALPHA\\DATA dir=data\n"));
  TestSearchJob job;
  fixture.Prepare(job, 2);
  EXPECT_FALSE(job.ListServerShares("\\\\ALPHA"));
  EXPECT_EQ(
      fixture.ErrorLog(),
      "Checking for the following server location: \\\\ALPHA\\DATA\\Suite\\Client\\WIN.version\n"
      "Server Validation Failed\n");
}

}  // namespace

namespace {

// Share names that cannot be written as one UNC component (a backslash or a forward slash, or
// nothing at all) would be proven as another share: \\ALPHA\back\slash is the share "back" with
// the path "slash", and so is \\ALPHA\back/slash. Both listings leave them out with one line
// each; control bytes are shown escaped.
TEST(ShareListing, NamesThatAreNoUncComponentAreLeftOut) {
  const std::vector<std::string> names = {"back", "back\\slash", "", "back/slash", "ctl\x01\nname"};
  for (const int platformId : {2, 1}) {
    SCOPED_TRACE(platformId);
    TempDir current;
    CurrentDirectoryScope inCurrent(current.Path());
    AppFixture fixture;
    fixture.app.m_strHomeDir = "/opt/q/Suite/Client";
    fixture.app.m_strMarker = "WIN.version";
    FakeNetwork::SharesNT wide;
    for (const std::string& name : names) wide.names.push_back(platform::WideFromNarrow(name));
    fixture.network.SetSharesNT(u"\\\\ALPHA", wide);
    FakeNetwork::Shares9x narrow;
    narrow.names = names;
    narrow.available = static_cast<uint16_t>(names.size());
    fixture.network.SetShares9x("\\\\ALPHA", narrow);
    for (const char* proven : {"\\\\ALPHA\\back\\slash", "\\\\ALPHA\\", "\\\\ALPHA\\back/slash",
                               "\\\\ALPHA\\ctl\x01\nname"})
      fixture.network.AddFile(std::string(proven) + "\\Suite\\Client\\WIN.version");
    CNetSearchJob job;
    job.m_bLogServers = 1;
    job.m_nPlatformId = platformId;
    EXPECT_TRUE(job.ListServerShares("\\\\ALPHA"));
    EXPECT_EQ(SearchFixture::Finds(job), std::vector<std::string>{"\\\\ALPHA\\ctl\x01\nname"});
    const std::string leftOut = "Left out of proofs and probes: share name \"";
    const std::string cannot = "\" of \\\\ALPHA cannot be a UNC component\n";
    EXPECT_EQ(current.Read(kServersLogName),
              Looking("back") + leftOut + "back\\slash" + cannot + leftOut + cannot + leftOut +
                  "back/slash" + cannot +
                  Looking("ctl\\x01\\x0aname") +
                  (platformId == 1 ? "\nTotal of 5 entries enumerated\n" : ""));
  }
}

}  // namespace
