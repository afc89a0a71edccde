// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/SearchFixture.h"

namespace {

struct ProbeCase {
  const char* name;
  std::string network;
  std::vector<std::string> directories;  // made empty below the temporary directory
  std::vector<std::string> markers;
  std::string probed;                // the name handed to AcceptCandidate
  std::vector<std::string> lookups;  // every file lookup, probes and proofs, in order
  std::vector<std::string> finds;
};

const std::string kAlpha =
    "server \\\\ALPHA\n"
    "  share \\\\ALPHA\\DATA dir=data\n"
    "  share \\\\ALPHA\\Quenlit$ dir=hidden hidden=yes\n"
    "  share \\\\ALPHA\\Quenlith dir=visible\n";

std::string Proof(const std::string& location) { return location + "\\Suite\\Client\\WIN.version"; }

std::vector<ProbeCase> ProbeCases() {
  const std::string hidden = "\\\\ALPHA\\Quenlit$";
  const std::string visible = "\\\\ALPHA\\Quenlith";
  return {
      {"HiddenShareOfAServer",
       kAlpha,
       {},
       {"hidden"},
       "\\\\ALPHA",
       {hidden + "\\*", Proof(hidden)},
       {hidden}},
      {"BothExistOnlyTheHiddenOneIsProbed",
       kAlpha,
       {},
       {"hidden", "visible"},
       "\\\\ALPHA",
       {hidden + "\\*", Proof(hidden)},
       {hidden}},
      {"FirstFolderFailsProofNothingElseIsTried",
       kAlpha,
       {"hidden"},
       {"visible"},
       "\\\\ALPHA",
       {hidden + "\\*", Proof(hidden)},
       {}},
      {"VisibleShareWhenThereIsNoHiddenOne",
       kAlpha,
       {},
       {"visible"},
       "\\\\ALPHA",
       {hidden + "\\*", visible + "\\*", Proof(visible)},
       {visible}},
      {"FolderInsideAShare",
       kAlpha,
       {},
       {"data/Quenlith"},
       "\\\\ALPHA\\DATA",
       {"\\\\ALPHA\\DATA\\Quenlit$\\*", "\\\\ALPHA\\DATA\\Quenlith\\*",
        Proof("\\\\ALPHA\\DATA\\Quenlith")},
       {"\\\\ALPHA\\DATA\\Quenlith"}},
      {"EmptyFolderCountsAsFound",
       kAlpha,
       {"data/Quenlith"},
       {},
       "\\\\ALPHA\\DATA",
       {"\\\\ALPHA\\DATA\\Quenlit$\\*", "\\\\ALPHA\\DATA\\Quenlith\\*",
        Proof("\\\\ALPHA\\DATA\\Quenlith")},
       {}},
      {"NameWithoutBackslashesGetsTwo",
       kAlpha,
       {},
       {"hidden"},
       "ALPHA",
       {hidden + "\\*", Proof(hidden)},
       {hidden}},
      {"NameWithOneBackslashGetsTwoMore",
       kAlpha,
       {},
       {"hidden"},
       "\\ALPHA",
       {"\\\\\\ALPHA\\Quenlit$\\*", "\\\\\\ALPHA\\Quenlith\\*"},
       {}},
      {"NameWithThreeBackslashesIsUsedAsItStands",
       kAlpha,
       {},
       {"hidden"},
       "\\\\\\ALPHA",
       {"\\\\\\ALPHA\\Quenlit$\\*", "\\\\\\ALPHA\\Quenlith\\*"},
       {}},
      {"ShareNamedAfterTheProductInLowerCase",
       "server \\\\ALPHA\n  share \\\\ALPHA\\quenlith-data dir=lower\n",
       {},
       {"lower"},
       "\\\\ALPHA\\quenlith-data",
       {"\\\\ALPHA\\quenlith-data\\Quenlit$\\*", "\\\\ALPHA\\quenlith-data\\Quenlith\\*",
        Proof("\\\\ALPHA\\QUENLITH-DATA")},
       {"\\\\ALPHA\\QUENLITH-DATA"}},
      // z and a, the ends of the range that the fallback raises.
      {"LowerCaseNameAtTheEndsOfTheAlphabet",
       "server \\\\zeta\n  share \\\\zeta\\quenlith dir=zeta\n",
       {},
       {"zeta"},
       "\\\\zeta\\quenlith",
       {"\\\\zeta\\quenlith\\Quenlit$\\*", "\\\\zeta\\quenlith\\Quenlith\\*",
        Proof("\\\\ZETA\\QUENLITH")},
       {"\\\\ZETA\\QUENLITH"}},
      {"ServerNamedAfterTheProduct",
       "server \\\\QuenlitSrv\n  share \\\\QuenlitSrv\\SUITE dir=suite\n",
       {},
       {},
       "\\\\QuenlitSrv",
       {"\\\\QuenlitSrv\\Quenlit$\\*", "\\\\QuenlitSrv\\Quenlith\\*",
        "\\\\QUENLITSRV\\Suite\\Client\\WIN.version"},
       {}},
      {"FallbackThatFailsProof",
       "server \\\\ALPHA\n  share \\\\ALPHA\\QUENLITX dir=x\n",
       {"x"},
       {},
       "\\\\ALPHA\\QUENLITX",
       {"\\\\ALPHA\\QUENLITX\\Quenlit$\\*", "\\\\ALPHA\\QUENLITX\\Quenlith\\*",
        Proof("\\\\ALPHA\\QUENLITX")},
       {}},
      {"NothingExistsAndNoFragment",
       kAlpha,
       {},
       {},
       "\\\\ALPHA\\DATA",
       {"\\\\ALPHA\\DATA\\Quenlit$\\*", "\\\\ALPHA\\DATA\\Quenlith\\*"},
       {}},
  };
}

TEST(ShareProbe, OrderFallbackAndProof) {
  for (const ProbeCase& test : ProbeCases()) {
    SCOPED_TRACE(test.name);
    SearchFixture fixture;
    std::string error;
    ASSERT_TRUE(fixture.LoadNetwork(test.network, &error)) << error;
    for (const std::string& directory : test.directories)
      fixture.Directory().MakeDirectory(directory);
    for (const std::string& directory : test.markers) fixture.PlaceMarker(directory);
    TestSearchJob job;
    fixture.Prepare(job);

    job.AcceptCandidate(test.probed);
    EXPECT_EQ(fixture.Backend().Lookups(), test.lookups);
    EXPECT_EQ(SearchFixture::Finds(job), test.finds);
    // The probe writes nothing of its own to servers.txt.
    EXPECT_EQ(fixture.ServersLog(), "");
  }
}

TEST(ShareProbe, ServerNamedAfterTheProductIsProvenAsItsUpperCaseName) {
  SearchFixture fixture;
  ASSERT_TRUE(
      fixture.LoadNetwork("server \\\\QuenlitSrv\n  share \\\\QuenlitSrv\\Suite dir=suite\n"));
  // The check path of the bare server name is \\QUENLITSRV\Suite\Client\WIN.version: the share
  // Suite, and Client\WIN.version inside it.
  fixture.Directory().Write("suite/Client/WIN.version", "");
  TestSearchJob job;
  fixture.Prepare(job);
  job.AcceptCandidate("\\\\QuenlitSrv");
  EXPECT_EQ(SearchFixture::Finds(job), std::vector<std::string>{"\\\\QUENLITSRV"});
}

TEST(ShareProbe, NothingFoundLeavesNoTraceInAnyLog) {
  SearchFixture fixture;
  ASSERT_TRUE(fixture.LoadNetwork(kAlpha));
  TestSearchJob job;
  fixture.Prepare(job);
  job.AcceptCandidate("\\\\ALPHA\\DATA");
  EXPECT_FALSE(fixture.Directory().Exists("ERROR.log"));
  EXPECT_FALSE(fixture.Directory().Exists("servers.txt"));
}

TEST(ShareProbe, CandidateIsTheFolderWhenFoundAndThePatternWhenNot) {
  SearchFixture fixture;
  ASSERT_TRUE(fixture.LoadNetwork(kAlpha));
  fixture.Directory().MakeDirectory("visible");
  TestSearchJob job;
  std::string candidate;
  EXPECT_TRUE(job.ProbeFolder("ALPHA", "Quenlith", candidate));
  EXPECT_EQ(candidate, "\\\\ALPHA\\Quenlith");
  EXPECT_FALSE(job.ProbeFolder("\\\\ALPHA", "Quenlit$", candidate));
  EXPECT_EQ(candidate, "\\\\ALPHA\\Quenlit$\\*");
  EXPECT_TRUE(job.FindProductShare("\\\\ALPHA", candidate));
  EXPECT_EQ(candidate, "\\\\ALPHA\\Quenlith");
}

}  // namespace
