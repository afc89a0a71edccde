// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Errors.h"
#include "network/sim/SimNetwork.h"
#include "support/TempDir.h"

namespace {

using platform::NetEntry;
using platform::NetworkBackend;

std::unique_ptr<NetworkBackend> Parse(const std::string& text, std::string& error) {
  return platform::sim::ParseSimNetwork(text, "/nonexistent-base", error);
}

// The entries below parent, depth first in file order, one line each: indentation, remote
// name and provider.
void Describe(NetworkBackend& network, const NetEntry* parent, int depth, std::string& out) {
  std::unique_ptr<platform::EnumCursor> cursor;
  if (network.OpenEnum(parent, cursor).result != 0) return;
  NetEntry entry;
  for (int step = 0; step < 100000; ++step) {
    const uint32_t result = cursor->Next(entry).result;
    if (result == platform::kEndOfBatch) continue;
    if (result != 0) return;
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + entry.remoteName + " (" +
           entry.provider + ")\n";
    Describe(network, &entry, depth + 1, out);
  }
}

NetEntry FirstEntry(NetworkBackend& network) {
  std::unique_ptr<platform::EnumCursor> cursor;
  NetEntry entry;
  EXPECT_EQ(network.OpenEnum(nullptr, cursor).result, 0u);
  if (cursor) {
    EXPECT_EQ(cursor->Next(entry).result, 0u);
  }
  return entry;
}

TEST(SimNetworkParseTest, EntryFieldsFromKindsKeysAndDefaults) {
  struct Case {
    const char* line;
    std::string remoteName, provider, comment, localName;
    uint32_t type, displayType, usage;
  };
  const Case cases[] = {
      {R"(server \\ALPHA)", R"(\\ALPHA)", R"(\\ALPHA)", "", "", 0, 2, 2},
      {R"(share \\A\S)", R"(\\A\S)", R"(\\A\S)", "", "", 1, 3, 1},
      {R"(share \\A\S container=yes type=2)", R"(\\A\S)", R"(\\A\S)", "", "", 2, 3, 3},
      {"server A container=no", "A", "A", "", "", 0, 2, 0},
      {"server A container=no usage=7", "A", "A", "", "", 0, 2, 7},
      {"generic G", "G", "G", "", "", 0, 0, 2},
      {"domain D", "D", "D", "", "", 0, 1, 2},
      {"file F", "F", "F", "", "", 0, 4, 0},
      {"group G", "G", "G", "", "", 0, 5, 2},
      {"network N", "N", "N", "", "", 0, 6, 2},
      {"root R", "R", "R", "", "", 0, 7, 2},
      {"shareadmin X", "X", "X", "", "", 0, 8, 0},
      {"directory X", "X", "X", "", "", 0, 9, 2},
      {"tree X", "X", "X", "", "", 0, 10, 2},
      {"entry E display=42", "E", "E", "", "", 0, 42, 0},
      {"entry E display=2", "E", "E", "", "", 0, 2, 2},
      {R"(generic G provider=P comment="a b" local=Z: type=2)", "G", "P", "a b", "Z:", 2, 0, 2},
      {"server\tA  comment=x#y   ", "A", "A", "x#y", "", 0, 2, 2},
      {R"(server "A B\x01\u00e9")", "A B\x01\xC3\xA9", "A B\x01\xC3\xA9", "", "", 0, 2, 2},
      {R"(server "\uD800")", "\xED\xA0\x80", "\xED\xA0\x80", "", "", 0, 2, 2},
      {R"(server "\uD83D\uDE00\uDC00")", "\xF0\x9F\x98\x80\xED\xB0\x80",
       "\xF0\x9F\x98\x80\xED\xB0\x80", "", "", 0, 2, 2},
      {R"(server A comment="\\\"\n\t\x00")", "A", "A", std::string("\\\"\n\t\0", 5), "", 0, 2, 2},
      {R"(server "" provider="a=b")", "", "a=b", "", "", 0, 2, 2},
      {R"(server "a=b" comment=)", "a=b", "a=b", "", "", 0, 2, 2},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.line);
    std::string error;
    auto network = Parse(row.line, error);
    ASSERT_NE(network, nullptr) << error;
    const NetEntry entry = FirstEntry(*network);
    EXPECT_EQ(entry.remoteName, row.remoteName);
    EXPECT_EQ(entry.provider, row.provider);
    EXPECT_EQ(entry.comment, row.comment);
    EXPECT_EQ(entry.localName, row.localName);
    EXPECT_EQ(entry.scope, platform::RESOURCE_GLOBALNET);
    EXPECT_EQ(entry.type, row.type);
    EXPECT_EQ(entry.displayType, row.displayType);
    EXPECT_EQ(entry.usage, row.usage);
  }
}

TEST(SimNetworkParseTest, MalformedLinesNameTheLineAndTheCause) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"servr A", "line 1: unknown kind servr"},
      {"server", "line 1: the entry has no NAME"},
      {"\"server\" A", "line 1: the line does not begin with a kind"},
      {"server A bogus=1", "line 1: unknown key bogus"},
      {"server A =5", "line 1: expected key=value, found \"=5\""},
      {"server A B", "line 1: expected key=value, found \"B\""},
      {"server A dir=x", "line 1: dir= applies only to shares"},
      {"share S nt=5", "line 1: nt= applies only to servers"},
      {"server A display=2", "line 1: display= applies only to lines of the kind entry"},
      {"entry E", "line 1: a line of the kind entry needs display=N"},
      {"network N\n\tserver B", "line 2: a tab in the indentation"},
      {"server \"A", "line 1: a text in double quotes is not closed"},
      {"server A comment=\"x\\q\"", "line 1: comment=: unknown escape \\q"},
      {"server A comment=\"\\x4\"", "line 1: comment=: \\x needs two hexadecimal digits"},
      {"server A comment=\"\\u12g4\"", "line 1: comment=: \\u needs four hexadecimal digits"},
      {"server A comment=a\"b\"", "line 1: comment=: a bare word holds a double quote"},
      {"server A comment=\"a\"b", "line 1: comment=: text follows the closing double quote"},
      {"server A comment=1 comment=2", "line 1: the key comment is given twice"},
      {"server A open=0", "line 1: open= needs a failure code"},
      {"server A open=x", "line 1: open= expects a decimal number"},
      {"server A open=-5", "line 1: open= expects a decimal number"},
      {"server A open=4294967296", "line 1: open= expects a decimal number"},
      {"server A open=5:6:7", "line 1: open= has the wrong number of fields"},
      {"server A read-fail=3", "line 1: read-fail= expects K:CODE or K:CODE:GLE"},
      {"server A read-fail=3:0", "line 1: read-fail= needs a failure code"},
      {"server A batch=0", "line 1: batch= must be at least 1"},
      {"server A nt-batch=0", "line 1: nt-batch= must be at least 1"},
      {"server A nt-fail-after=3", "line 1: nt-fail-after= expects K:CODE"},
      {"server A 9x=0", "line 1: 9x= needs a failure code"},
      {"server A 9x-available=65536",
       "line 1: 9x-available= expects a decimal number from 0 to 65535"},
      {"server A delay-ms=10001", "line 1: delay-ms= expects a decimal number from 0 to 10000"},
      {"server A unreachable=maybe", "line 1: unreachable= expects yes or no"},
      {"server A extended=5:x", "line 1: extended= expects CODE:TEXT:TEXT or fail"},
      {"server A extended=x:a:b", "line 1: extended= expects a decimal number"},
      {"share S dir=\"\"", "line 1: dir= needs a directory name"},
      {"share S hidden=1", "line 1: hidden= expects yes or no"},
      {"root batch=1\nroot", "line 2: a second root line (the first is line 1)"},
      {"network N\n  root batch=1", "line 2: the root line stands at indentation 0"},
      {"root\n  server A", "line 2: the root line takes no entries below it"},
      {"root dir=x", "line 1: the root line takes only faults of enumeration, not dir="},
      {"root comment=x", "line 1: the root line takes only faults of enumeration, not comment="},
      {"# comment\n\nserver A\n  # indented comment\r\nserver B nt=x", "line 5: nt= expects"},
      {"server A\r\nserver B bad=1\r\n", "line 2: unknown key bad"},
      {"server \"\xFF\x01\" bad\x02=1", "line 1: expected key=value, found \"bad\\x02=1\""},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.text);
    std::string error;
    EXPECT_EQ(Parse(row.text, error), nullptr);
    EXPECT_EQ(error.rfind(row.error, 0), 0u) << "error: " << error;
  }
}

TEST(SimNetworkParseTest, IndentationBuildsTheTreeInFileOrderAndProvidersAreInherited) {
  const char* text = R"(
# An indentation that jumps by more than one level still makes a child.
root batch=1
network "Net One"
  domain WG
        server \\DEEP
    server \\A provider=Other
      share \\A\S
  domain EMPTY
network TWO
server \\LONE
)";
  std::string error;
  auto network = Parse(text, error);
  ASSERT_NE(network, nullptr) << error;
  std::string tree;
  Describe(*network, nullptr, 0, tree);
  EXPECT_EQ(tree,
            "Net One (Net One)\n"
            "  WG (Net One)\n"
            "    \\\\DEEP (Net One)\n"
            "    \\\\A (Other)\n"
            "      \\\\A\\S (Other)\n"
            "  EMPTY (Net One)\n"
            "TWO (TWO)\n"
            "\\\\LONE (\\\\LONE)\n");
}

TEST(SimNetworkParseTest, EmptyTextIsANetworkWithoutEntries) {
  for (const char* text : {"", "\n\n", "# nothing\n", "root\n"}) {
    std::string error;
    auto network = Parse(text, error);
    ASSERT_NE(network, nullptr) << error;
    std::unique_ptr<platform::EnumCursor> cursor;
    ASSERT_EQ(network->OpenEnum(nullptr, cursor).result, 0u);
    NetEntry entry;
    EXPECT_EQ(cursor->Next(entry).result, platform::ERROR_NO_MORE_ITEMS);
  }
}

TEST(SimNetworkParseTest, LongNamesAndTenThousandEntries) {
  const std::string longName(100000, 'n');
  std::string text = "file \"" + longName + "\" comment=\"" + longName + "\"\nnetwork N\n";
  for (int domain = 0; domain < 100; ++domain) {
    text += "  domain WG" + std::to_string(domain) + "\n";
    for (int server = 0; server < 100; ++server)
      text += "    server \\\\S" + std::to_string(domain) + "_" + std::to_string(server) + "\n";
  }
  std::string error;
  auto network = Parse(text, error);
  ASSERT_NE(network, nullptr) << error;
  std::string tree;
  Describe(*network, nullptr, 0, tree);
  EXPECT_EQ(std::count(tree.begin(), tree.end(), '\n'), 2 + 100 + 100 * 100);
  EXPECT_EQ(FirstEntry(*network).remoteName, longName);
  EXPECT_EQ(FirstEntry(*network).comment, longName);
  EXPECT_EQ(network->FindFirst("\\\\S99_99\\X\\*"), platform::ERROR_BAD_NET_NAME);
  EXPECT_EQ(network->FindFirst("\\\\S99_100\\X\\*"), platform::ERROR_BAD_NETPATH);
}

TEST(SimNetworkParseTest, LoadReadsTheFileAndResolvesSharesAgainstItsDirectory) {
  TempDir directory;
  directory.Write("nets/office.net", "server \\\\A\n  share \\\\A\\S dir=files\n  bad line\n");
  directory.Write("nets/files/WIN.version", "");
  directory.Write("nets/good.net", "server \\\\A\n  share \\\\A\\S dir=files\n");
  std::string error;

  EXPECT_EQ(platform::sim::LoadSimNetwork(directory / "nets/office.net", error), nullptr);
  EXPECT_EQ(error, directory / "nets/office.net" + ", line 3: unknown kind bad");

  EXPECT_EQ(platform::sim::LoadSimNetwork(directory / "missing.net", error), nullptr);
  EXPECT_EQ(error, directory / "missing.net" + ": cannot be read (No such file or directory)");

  EXPECT_EQ(platform::sim::LoadSimNetwork(directory / "nets", error), nullptr);
  EXPECT_EQ(error, directory / "nets" + ": cannot be read (Is a directory)");

  // Loaded by a relative name, the shares stay where they are when the process moves on.
  std::unique_ptr<NetworkBackend> network;
  {
    CurrentDirectoryScope inside(directory.Path());
    network = platform::sim::LoadSimNetwork("nets/good.net", error);
    ASSERT_NE(network, nullptr) << error;
  }
  CurrentDirectoryScope elsewhere("/");
  EXPECT_EQ(network->FindFirst("\\\\A\\S\\WIN.version"), 0u);
}

}  // namespace
