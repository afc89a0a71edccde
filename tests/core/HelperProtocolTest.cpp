// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/Errors.h"
#include "network/remote/FrameChannel.h"
#include "network/remote/HelperArguments.h"
#include "network/remote/Protocol.h"
#include "network/remote/SurveyCodec.h"
#include "network/remote/WireFormat.h"
#include "network/remote/helper/HelperServer.h"
#include "support/FreedMemory.h"

// The helper protocol's codec, framing and start-up arguments: what either side sends comes out
// as it went in, and every frame that breaks a rule is refused whole.
namespace {

using namespace platform;
using namespace platform::remote;

NetEntry Server(const std::string& name) {
  NetEntry entry;
  entry.displayType = RESOURCEDISPLAYTYPE_SERVER;
  entry.usage = RESOURCEUSAGE_CONTAINER;
  entry.remoteName = "\\\\" + name;
  entry.comment = "caf\xc3\xa9";
  entry.provider = "Samba Network";
  entry.backendKey = "server:" + name;
  return entry;
}

bool SameEntry(const NetEntry& left, const NetEntry& right) {
  return left.scope == right.scope && left.type == right.type &&
         left.displayType == right.displayType && left.usage == right.usage &&
         left.localName == right.localName && left.remoteName == right.remoteName &&
         left.comment == right.comment && left.provider == right.provider &&
         left.backendKey == right.backendKey;
}

bool SameStatus(const CallStatus& left, const CallStatus& right) {
  if (left.result != right.result || left.lastError != right.lastError) return false;
  if (left.extended.has_value() != right.extended.has_value()) return false;
  return !left.extended ||
         (left.extended->code == right.extended->code &&
          left.extended->description == right.extended->description &&
          left.extended->provider == right.extended->provider &&
          left.extended->queryFails == right.extended->queryFails);
}

Message LevelReply() {
  Message reply;
  reply.kind = MessageKind::OpenEnumReply;
  reply.items.push_back({{}, Server("ALPHA")});
  reply.items.push_back({{kEndOfBatch, 0, std::nullopt}, {}});
  reply.items.push_back({{}, Server("BETA")});
  ExtendedError extended{1231, "The network location cannot be reached.", "Samba Network", false};
  reply.items.push_back({{ERROR_EXTENDED_ERROR, ERROR_EXTENDED_ERROR, extended}, {}});
  return reply;
}

TEST(HelperProtocolTest, EveryKindComesOutAsItWentIn) {
  Message hello;
  hello.kind = MessageKind::Hello;
  hello.version = kProtocolVersion;
  hello.text = "no context";
  Message open;
  open.kind = MessageKind::OpenEnum;
  open.parent = Server("GAMMA");
  Message root;
  root.kind = MessageKind::OpenEnum;
  Message nt;
  nt.kind = MessageKind::ShareEnumNTReply;
  nt.status = {ERROR_MORE_DATA, ERROR_MORE_DATA, std::nullopt};
  nt.ntBatch = {{u"Quenlith", std::u16string(1, char16_t(0xD800))}, 7, 2};
  Message nineX;
  nineX.kind = MessageKind::ShareEnum9xReply;
  nineX.batch9x = {{"PUBLIC", ""}, 3};
  Message verdict;
  verdict.kind = MessageKind::GateVerdict;
  verdict.number = ERROR_SEM_TIMEOUT;
  verdict.address = "10.0.0.7";
  Message sources;
  sources.kind = MessageKind::SurveySourcesReply;
  sources.survey.taken = true;
  sources.survey.lines = {"NetBIOS browsing: 1 workgroup: WG\n", ""};
  SourceAnswer browsed;
  browsed.report = {"NetBIOS browsing", true, "NetBIOS browsing: 1 workgroup: WG", 12};
  browsed.error = -2;
  browsed.workgroups = {{"WG", "the office"}};
  browsed.servers = {{"ALPHA", "10.0.0.2", "WG", true, {"NetBIOS", "WS-Discovery"}, "files"},
                     {"fs1.ad.example", "", "AD.EXAMPLE", true, {"Directory"}, "", {"Apps", "Hidden$"}}};
  sources.survey.answers = {browsed, SourceAnswer{}};
  sources.survey.browsed = {{"WG", 0, browsed.servers}, {"EMPTY", -2, {}}};
  Message use = sources;
  use.kind = MessageKind::UseSurvey;
  Message failed;
  failed.kind = MessageKind::OpenEnumReply;
  failed.status = {ERROR_EXTENDED_ERROR, ERROR_EXTENDED_ERROR,
                   ExtendedError{0, "", "", /*queryFails=*/true}};
  Message supply;
  supply.kind = MessageKind::SupplyCredentials;
  supply.text = "\\\\FILES\\private";
  supply.credentials = std::make_shared<const Credentials>(
      Credentials{"alice", "OFFICE", SecretText(std::string(kMaximumPassword - 1, 'p') + '\0')});
  Message forget;
  forget.kind = MessageKind::SupplyCredentials;
  forget.text = supply.text;
  Message supplied;
  supplied.kind = MessageKind::SupplyCredentialsReply;
  supplied.number = ERROR_BAD_NETPATH;
  Message remember;
  remember.kind = MessageKind::RememberCredentials;
  remember.text = supply.text;
  Message remembered;
  remembered.kind = MessageKind::RememberCredentialsReply;
  remembered.number = ERROR_ACCESS_DENIED;
  Message notice;
  notice.kind = MessageKind::Notice;
  notice.text = "\\\\FILES refused the guest\n";
  Message begin;
  begin.kind = MessageKind::BeginSurvey;
  Message begun;
  begun.kind = MessageKind::BeginSurveyReply;
  begun.entries = {Server("ALPHA"), Server("BETA")};
  Message begunNone;
  begunNone.kind = MessageKind::BeginSurveyReply;

  for (const Message& sent : {hello, open, root, LevelReply(), nt, nineX, verdict, sources, use,
                              failed, supply, forget, supplied, remember, remembered, notice,
                              begin, begun, begunNone}) {
    SCOPED_TRACE(static_cast<int>(sent.kind));
    const std::string payload = EncodeMessage(sent);
    ASSERT_FALSE(payload.empty());
    const std::optional<Message> got = DecodeMessage(payload);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->kind, sent.kind);
    EXPECT_EQ(got->version, sent.version);
    EXPECT_EQ(got->text, sent.text);
    EXPECT_EQ(got->parent.has_value(), sent.parent.has_value());
    if (sent.parent) {
      EXPECT_TRUE(SameEntry(*got->parent, *sent.parent));
    }
    EXPECT_TRUE(SameStatus(got->status, sent.status));
    ASSERT_EQ(got->items.size(), sent.items.size());
    for (size_t index = 0; index < sent.items.size(); ++index) {
      EXPECT_TRUE(SameStatus(got->items[index].status, sent.items[index].status));
      EXPECT_TRUE(SameEntry(got->items[index].entry, sent.items[index].entry));
    }
    EXPECT_EQ(got->ntBatch.names, sent.ntBatch.names);
    EXPECT_EQ(got->ntBatch.totalEntries, sent.ntBatch.totalEntries);
    EXPECT_EQ(got->ntBatch.nextResumeHandle, sent.ntBatch.nextResumeHandle);
    EXPECT_EQ(got->batch9x.names, sent.batch9x.names);
    EXPECT_EQ(got->batch9x.available, sent.batch9x.available);
    ASSERT_EQ(got->entries.size(), sent.entries.size());
    for (size_t index = 0; index < sent.entries.size(); ++index)
      EXPECT_TRUE(SameEntry(got->entries[index], sent.entries[index]));
    EXPECT_EQ(got->number, sent.number);
    EXPECT_EQ(got->address, sent.address);
    ASSERT_EQ(got->credentials != nullptr, sent.credentials != nullptr);
    if (sent.credentials) {
      EXPECT_EQ(got->credentials->user, sent.credentials->user);
      EXPECT_EQ(got->credentials->domain, sent.credentials->domain);
      EXPECT_EQ(got->credentials->password.View(), sent.credentials->password.View());
    }
    const SourceSurvey& survey = got->survey;
    EXPECT_EQ(survey.taken, sent.survey.taken);
    EXPECT_EQ(survey.lines, sent.survey.lines);
    ASSERT_EQ(survey.browsed.size(), sent.survey.browsed.size());
    for (size_t index = 0; index < survey.browsed.size(); ++index) {
      const BrowsedWorkgroup& left = survey.browsed[index];
      const BrowsedWorkgroup& right = sent.survey.browsed[index];
      EXPECT_EQ(left.name, right.name);
      EXPECT_EQ(left.error, right.error);
      ASSERT_EQ(left.servers.size(), right.servers.size());
      for (size_t item = 0; item < left.servers.size(); ++item)
        EXPECT_EQ(std::tie(left.servers[item].name, left.servers[item].address,
                           left.servers[item].isDomain, left.servers[item].comment),
                  std::tie(right.servers[item].name, right.servers[item].address,
                           right.servers[item].isDomain, right.servers[item].comment));
    }
    ASSERT_EQ(survey.answers.size(), sent.survey.answers.size());
    for (size_t index = 0; index < survey.answers.size(); ++index) {
      const SourceAnswer& left = survey.answers[index];
      const SourceAnswer& right = sent.survey.answers[index];
      EXPECT_EQ(left.report.source, right.report.source);
      EXPECT_EQ(left.report.ran, right.report.ran);
      EXPECT_EQ(left.report.summary, right.report.summary);
      EXPECT_EQ(left.report.elapsedMilliseconds, right.report.elapsedMilliseconds);
      EXPECT_EQ(left.error, right.error);
      ASSERT_EQ(left.workgroups.size(), right.workgroups.size());
      for (size_t item = 0; item < left.workgroups.size(); ++item) {
        EXPECT_EQ(left.workgroups[item].name, right.workgroups[item].name);
        EXPECT_EQ(left.workgroups[item].comment, right.workgroups[item].comment);
      }
      ASSERT_EQ(left.servers.size(), right.servers.size());
      for (size_t item = 0; item < left.servers.size(); ++item) {
        const DiscoveredServer& one = left.servers[item];
        const DiscoveredServer& other = right.servers[item];
        EXPECT_EQ(std::tie(one.name, one.address, one.workgroup, one.isDomain, one.sources, one.comment, one.shares),
                  std::tie(other.name, other.address, other.workgroup, other.isDomain, other.sources,
                           other.comment, other.shares));
      }
    }
  }
}

TEST(HelperProtocolTest, RefusesEveryMalformedFrame) {
  const std::string level = EncodeMessage(LevelReply());
  auto withCount = [](uint8_t kind, uint32_t count) {
    WireWriter out;
    out.Byte(kind);
    out.Word32(count);
    return out.Take();
  };
  auto levelOf = [](std::vector<CursorItem> items) {
    Message reply;
    reply.kind = MessageKind::OpenEnumReply;
    WireWriter out;
    out.Byte(static_cast<uint8_t>(MessageKind::OpenEnumReply));
    for (int field = 0; field < 2; ++field) out.Word32(0);
    out.Byte(0);
    out.Word32(static_cast<uint32_t>(items.size()));
    for (const CursorItem& item : items) {
      out.Word32(item.status.result);
      out.Word32(0);
      out.Byte(0);
      if (item.status.result == 0) {
        for (int field = 0; field < 4; ++field) out.Word32(0);
        for (int field = 0; field < 5; ++field) out.Text("x");
      }
    }
    return out.Take();
  };
  // A survey of no lines and no answers, up to its browsed workgroups.
  auto surveyUpToBrowsed = [] {
    WireWriter out;
    out.Byte(static_cast<uint8_t>(MessageKind::SurveySourcesReply));
    out.Byte(1);
    out.Word32(0);
    out.Word32(0);
    return out;
  };
  const CursorItem entry{{}, {}};
  const CursorItem end{{ERROR_NO_MORE_ITEMS, 0, std::nullopt}, {}};
  const CursorItem batch{{kEndOfBatch, 0, std::nullopt}, {}};
  ASSERT_TRUE(DecodeMessage(levelOf({entry, batch, end})).has_value());

  struct Case {
    const char* name;
    std::string payload;
  };
  const Case cases[] = {
      {"empty", ""},
      {"unknown kind", std::string(1, '\x63')},
      {"credentials without their path", std::string(1, '\x07')},
      {"credentials whose flag is neither 0 nor 1", [] {
         WireWriter out;
         out.Byte(static_cast<uint8_t>(MessageKind::SupplyCredentials));
         out.Text("\\\\FILES\\private");
         out.Byte(2);
         return out.Take();
       }()},
      {"a password longer than the bound", [] {
         WireWriter out;
         out.Byte(static_cast<uint8_t>(MessageKind::SupplyCredentials));
         out.Text("\\\\FILES\\private");
         out.Byte(1);
         out.Text("alice");
         out.Text("");
         out.Text(std::string(kMaximumPassword + 1, 'p'));
         return out.Take();
       }()},
      {"truncated level", level.substr(0, level.size() - 1)},
      {"a byte after the end", level + '\0'},
      {"a string longer than the bound",
       [] {
         WireWriter out;
         out.Byte(static_cast<uint8_t>(MessageKind::FindFirst));
         out.Text(std::string(kMaximumString + 1, 'a'));
         return out.Take();
       }()},
      {"a string longer than the frame", withCount(static_cast<uint8_t>(MessageKind::FindFirst), 1000)},
      {"a survey with more lines than the bound", [] {
         WireWriter out;
         out.Byte(static_cast<uint8_t>(MessageKind::SurveySourcesReply));
         out.Byte(1);
         out.Word32(kMaximumSourceLines + 1);
         return out.Take();
       }()},
      {"a survey whose flag is neither 0 nor 1", [] {
         WireWriter out;
         out.Byte(static_cast<uint8_t>(MessageKind::UseSurvey));
         out.Byte(2);
         out.Word32(0);
         out.Word32(0);
         return out.Take();
       }()},
      {"a survey without its browsed workgroups", surveyUpToBrowsed().Take()},
      {"more browsed workgroups than the bound", [&] {
         WireWriter out = surveyUpToBrowsed();
         out.Word32(kMaximumSurveyed + 1);
         return out.Take();
       }()},
      {"a browsed server whose domain flag is neither 0 nor 1", [&] {
         WireWriter out = surveyUpToBrowsed();
         out.Word32(1);
         out.Text("WG");
         out.Word32(0);
         out.Word32(1);
         for (const char* field : {"ALPHA", "10.0.0.2", "WG"}) out.Text(field);
         out.Byte(2);
         out.Word32(0);
         out.Text("");
         return out.Take();
       }()},
      {"more early servers than the bound",
       withCount(static_cast<uint8_t>(MessageKind::BeginSurveyReply), kMaximumLevelItems + 1)},
      {"an early server cut short", [] {
         const std::string whole = [] {
           Message begun;
           begun.kind = MessageKind::BeginSurveyReply;
           begun.entries = {Server("ALPHA")};
           return EncodeMessage(begun);
         }();
         return whole.substr(0, whole.size() - 1);
       }()},
      {"a survey's quick start with a field", std::string{static_cast<char>(MessageKind::BeginSurvey), '\0'}},
      {"a level without its end", levelOf({entry, batch})},
      {"a level that ends twice", levelOf({entry, end, end})},
      {"an empty level", levelOf({})},
      {"a hello from another program", [] {
         WireWriter out;
         out.Byte(static_cast<uint8_t>(MessageKind::Hello));
         out.Word32(0x12345678);
         out.Word32(kProtocolVersion);
         out.Text("");
         return out.Take();
       }()},
      {"an unknown status flag", [] {
         WireWriter out;
         out.Byte(static_cast<uint8_t>(MessageKind::ShareEnum9xReply));
         out.Word32(0);
         out.Word32(0);
         out.Byte(4);
         out.Word32(0);
         out.Word16(0);
         return out.Take();
       }()},
  };
  for (const Case& row : cases) EXPECT_FALSE(DecodeMessage(row.payload).has_value()) << row.name;

  Message tooLong;
  tooLong.kind = MessageKind::FindFirst;
  tooLong.text.assign(kMaximumString + 1, 'a');
  EXPECT_TRUE(EncodeMessage(tooLong).empty()) << "the sender keeps the bounds too";
  Message longPassword;
  longPassword.kind = MessageKind::SupplyCredentials;
  longPassword.credentials = std::make_shared<const Credentials>(
      Credentials{"alice", "", SecretText(std::string(kMaximumPassword + 1, 'p'))});
  EXPECT_TRUE(EncodeMessage(longPassword).empty());
}

// How many of each repeated field a survey holds; every other field is empty.
struct SurveyShape {
  uint32_t lines = 0;
  uint32_t answers = 1;
  uint32_t workgroups = 0;
  uint32_t servers = 1;
  uint32_t sources = 0;
  uint32_t browsed = 1;
  uint32_t browsedServers = 1;
  uint32_t browsedSources = 0;
  uint32_t shares = 0;
};

// A survey written field by field, as a sender that ignored the bounds would write it.
std::string SurveyPayload(const SurveyShape& shape) {
  WireWriter out;
  const auto server = [&out, &shape](uint32_t sources) {
    for (int field = 0; field < 3; ++field) out.Text("");
    out.Byte(0);
    out.Word32(sources);
    for (uint32_t source = 0; source < sources; ++source) out.Text("NetBIOS");
    out.Text("");
    out.Word32(shape.shares);
    for (uint32_t share = 0; share < shape.shares; ++share) out.Text("\\\\S\\P");
  };
  out.Byte(static_cast<uint8_t>(MessageKind::SurveySourcesReply));
  out.Byte(1);
  out.Word32(shape.lines);
  for (uint32_t line = 0; line < shape.lines; ++line) out.Text("");
  out.Word32(shape.answers);
  for (uint32_t answer = 0; answer < shape.answers; ++answer) {
    out.Text("");
    out.Byte(1);
    out.Text("");
    out.Word32(0);
    out.Word32(0);
    out.Word32(shape.workgroups);
    for (uint32_t workgroup = 0; workgroup < shape.workgroups; ++workgroup) {
      out.Text("");
      out.Text("");
    }
    out.Word32(shape.servers);
    for (uint32_t item = 0; item < shape.servers; ++item) server(shape.sources);
  }
  out.Word32(shape.browsed);
  for (uint32_t browsed = 0; browsed < shape.browsed; ++browsed) {
    out.Text("");
    out.Word32(0);
    out.Word32(shape.browsedServers);
    for (uint32_t item = 0; item < shape.browsedServers; ++item) server(shape.browsedSources);
  }
  return out.Take();
}

// Each repeated field of a survey is taken up to its own bound and refused one past it: a bound
// borrowed from another field would let a helper hand the program far more than it can use.
TEST(HelperProtocolTest, EveryFieldOfASurveyKeepsItsOwnBound) {
  const auto surveyed = static_cast<uint32_t>(kMaximumSurveyed);
  const auto sources = static_cast<uint32_t>(kMaximumSources);
  struct Case {
    const char* name;
    uint32_t SurveyShape::*field;
    uint32_t bound;
  };
  const Case cases[] = {
      {"lines", &SurveyShape::lines, static_cast<uint32_t>(kMaximumSourceLines)},
      {"answers", &SurveyShape::answers, sources},
      {"an answer's workgroups", &SurveyShape::workgroups, surveyed},
      {"an answer's servers", &SurveyShape::servers, surveyed},
      {"the sources of an answer's server", &SurveyShape::sources, sources},
      {"browsed workgroups", &SurveyShape::browsed, surveyed},
      {"a browsed workgroup's servers", &SurveyShape::browsedServers, surveyed},
      {"the sources of a browsed server", &SurveyShape::browsedSources, sources},
      {"the published shares of a server", &SurveyShape::shares, static_cast<uint32_t>(kMaximumPublishedShares)},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    SurveyShape shape;
    shape.*row.field = row.bound;
    const std::optional<Message> within = DecodeMessage(SurveyPayload(shape));
    ASSERT_TRUE(within.has_value());
    const SourceSurvey& survey = within->survey;
    const size_t taken = row.field == &SurveyShape::lines             ? survey.lines.size()
                         : row.field == &SurveyShape::answers         ? survey.answers.size()
                         : row.field == &SurveyShape::workgroups      ? survey.answers[0].workgroups.size()
                         : row.field == &SurveyShape::servers         ? survey.answers[0].servers.size()
                         : row.field == &SurveyShape::sources         ? survey.answers[0].servers[0].sources.size()
                         : row.field == &SurveyShape::browsed         ? survey.browsed.size()
                         : row.field == &SurveyShape::browsedServers  ? survey.browsed[0].servers.size()
                         : row.field == &SurveyShape::shares          ? survey.answers[0].servers[0].shares.size()
                                                                      : survey.browsed[0].servers[0].sources.size();
    EXPECT_EQ(taken, row.bound);
    shape.*row.field = row.bound + 1;
    EXPECT_FALSE(DecodeMessage(SurveyPayload(shape)).has_value());
  }

  // The sender keeps the same bounds.
  Message over;
  over.kind = MessageKind::UseSurvey;
  over.survey.taken = true;
  over.survey.answers.resize(1);
  over.survey.answers[0].servers.resize(1);
  over.survey.answers[0].servers[0].sources.assign(kMaximumSources, "NetBIOS");
  EXPECT_FALSE(EncodeMessage(over).empty());
  over.survey.answers[0].servers[0].sources.push_back("NetBIOS");
  EXPECT_TRUE(EncodeMessage(over).empty());
}

TEST(HelperProtocolTest, FramesKeepTheirBoundsAndSayWhyTheyEnd) {
  int sockets[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
  FrameChannel program(sockets[0]);
  FrameChannel helper(sockets[1]);
  const auto soon = [] { return FrameChannel::Clock::now() + std::chrono::milliseconds(50); };

  ASSERT_EQ(program.Send("hello"), FrameResult::Done);
  std::string payload;
  ASSERT_EQ(helper.Receive(payload, soon()), FrameResult::Done);
  EXPECT_EQ(payload, "hello");
  EXPECT_EQ(helper.Receive(payload, soon()), FrameResult::TimedOut);

  // A length past the bound is refused before anything is read into memory.
  const unsigned char huge[] = {0xFF, 0xFF, 0xFF, 0xFF};
  ASSERT_EQ(::write(program.Descriptor(), huge, sizeof huge), 4);
  EXPECT_EQ(helper.Receive(payload, soon()), FrameResult::Malformed);

  // Half a frame, then the other end goes.
  const unsigned char half[] = {10, 0, 0, 0, 'a'};
  ASSERT_EQ(::write(helper.Descriptor(), half, sizeof half), 5);
  ::shutdown(helper.Descriptor(), SHUT_RDWR);
  EXPECT_EQ(program.Receive(payload, soon()), FrameResult::Closed);
  EXPECT_EQ(program.Send("late"), FrameResult::Closed);
}

// Listings of big servers and surveys of big networks fill frames far beyond 64 KiB: every byte
// of the length counts, up to the frame bound itself.
TEST(HelperProtocolTest, FramesOfEveryLengthArriveWhole) {
  int sockets[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
  FrameChannel program(sockets[0]);
  FrameChannel helper(sockets[1]);
  for (const size_t length : {size_t{1}, size_t{0xFF}, size_t{0x100}, size_t{0xFFFF}, size_t{0x10000},
                              size_t{0x012345}, size_t{0xFFFFFF}, size_t{0x1000000} + 7, kMaximumFrame}) {
    SCOPED_TRACE(length);
    std::string sent(length, '\0');
    for (size_t index = 0; index < length; ++index) sent[index] = static_cast<char>(index * 131 + index / 251);
    // The socket holds far less than the frame: the sender waits for the reader, within a bound
    // in case the reader stops short.
    FrameResult sending = FrameResult::Failed;
    std::thread sender(
        [&] { sending = program.Send(sent, FrameChannel::Clock::now() + std::chrono::seconds(30)); });
    std::string got;
    const FrameResult received =
        helper.Receive(got, FrameChannel::Clock::now() + std::chrono::seconds(30));
    sender.join();
    EXPECT_EQ(sending, FrameResult::Done);
    ASSERT_EQ(received, FrameResult::Done);
    ASSERT_EQ(got.size(), length);
    EXPECT_TRUE(got == sent);
  }
  EXPECT_EQ(program.Send(std::string(kMaximumFrame + 1, 'x')), FrameResult::Malformed);
}

// A password long enough that no other block holds it by chance, and not one a short-string
// buffer would keep inside its object.
constexpr const char* kWipedPassword = "Zq7!p\xc3\xa4sswort-that-must-not-stay-behind";

Message SupplyRequest() {
  Message supply;
  supply.kind = MessageKind::SupplyCredentials;
  supply.text = "\\\\FILES\\a-share-whose-name-outgrows-any-first-buffer\\Suite\\Client";
  supply.credentials = std::make_shared<const Credentials>(
      Credentials{"alice", "OFFICE", SecretText(kWipedPassword)});
  return supply;
}

// The watch sees what it is meant to: a copy of the password that is freed unwiped.
TEST(HelperProtocolTest, TheWatchOnFreedMemorySeesAnUnwipedCopy) {
  if (!freed_memory::Watch::Installed()) GTEST_SKIP() << "this build reports no freed blocks";
  freed_memory::Watch watch(kWipedPassword);
  { const std::string copy(kWipedPassword); }
  EXPECT_EQ(watch.BlocksHoldingSecret(), 1);
}

// The frame that carries a password is built in one buffer of the right size: a buffer that grew
// would give back its earlier blocks unwiped. Wiped, the frame leaves no copy either.
TEST(HelperProtocolTest, AFrameWithAPasswordIsBuiltInOneBufferAndWipedWhole) {
  if (!freed_memory::Watch::Installed()) GTEST_SKIP() << "this build reports no freed blocks";
  const Message supply = SupplyRequest();
  freed_memory::Watch watch(kWipedPassword);
  watch.ResetAllocations();
  std::string payload = EncodeMessage(supply);
  EXPECT_EQ(watch.Allocations(), 1);
  ASSERT_NE(payload.find(kWipedPassword), std::string::npos);
  WipeBuffer(payload);
  std::string().swap(payload);
  EXPECT_EQ(watch.BlocksHoldingSecret(), 0);
}

// Answers the credentials it is handed: right when they carry the password.
class CredentialsBackend : public NetworkBackend {
 public:
  CallStatus OpenEnum(const NetEntry*, std::unique_ptr<EnumCursor>&) override {
    return {ERROR_NOT_SUPPORTED, ERROR_NOT_SUPPORTED, std::nullopt};
  }
  CallStatus ShareEnumNT(const std::u16string&, uint32_t, ShareBatchNT&) override {
    return {ERROR_NOT_SUPPORTED, ERROR_NOT_SUPPORTED, std::nullopt};
  }
  CallStatus ShareEnum9x(const std::string&, ShareBatch9x&) override {
    return {ERROR_NOT_SUPPORTED, ERROR_NOT_SUPPORTED, std::nullopt};
  }
  uint32_t FindFirst(const std::string&) override { return ERROR_FILE_NOT_FOUND; }
  uint32_t SupplyCredentials(const std::string&, const Credentials* credentials) override {
    return credentials != nullptr && credentials->password.View() == kWipedPassword
               ? ERROR_SUCCESS
               : ERROR_INVALID_PARAMETER;
  }
};

// The helper's side: the request that brought a password is wiped before its buffer goes.
TEST(HelperProtocolTest, TheHelperWipesTheRequestThatBroughtAPassword) {
  if (!freed_memory::Watch::Installed()) GTEST_SKIP() << "this build reports no freed blocks";
  int sockets[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
  auto program = std::make_unique<FrameChannel>(sockets[0]);
  FrameChannel helperEnd(sockets[1]);
  HelperServer server(helperEnd);
  CredentialsBackend backend;
  const Message supply = SupplyRequest();
  freed_memory::Watch watch(kWipedPassword);
  bool served = false;
  std::thread helper([&] { served = server.Serve(backend); });
  std::string payload = EncodeMessage(supply);
  const FrameResult sent = program->Send(payload);
  WipeBuffer(payload);
  std::string frame;
  const FrameResult received =
      program->Receive(frame, FrameChannel::Clock::now() + std::chrono::seconds(10));
  program.reset();
  helper.join();
  ASSERT_EQ(sent, FrameResult::Done);
  ASSERT_EQ(received, FrameResult::Done);
  const std::optional<Message> reply = DecodeMessage(frame);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->kind, MessageKind::SupplyCredentialsReply);
  EXPECT_EQ(reply->number, ERROR_SUCCESS) << "the helper's backend got the password";
  EXPECT_TRUE(served);
  EXPECT_EQ(watch.BlocksHoldingSecret(), 0);
}

TEST(HelperProtocolTest, StartUpArgumentsRoundTripAndRefuseStrangers) {
  HelperArguments arguments;
  arguments.parent = 4321;
  arguments.options.connectTimeoutMilliseconds = 250;
  arguments.options.discovery = gate::ServerDiscovery::Off;
  arguments.options.discoveryWindowMilliseconds = 2500;
  std::vector<std::string> formatted = FormatHelperArguments(arguments);
  std::vector<const char*> argv{"helper"};
  for (const std::string& argument : formatted) argv.push_back(argument.c_str());
  const auto parsed = ParseHelperArguments(static_cast<int>(argv.size()), argv.data());
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->parent, 4321);
  EXPECT_EQ(parsed->options.connectTimeoutMilliseconds, 250);
  EXPECT_EQ(parsed->options.requestTimeoutMilliseconds, 4000);
  EXPECT_EQ(parsed->options.discovery, gate::ServerDiscovery::Off);
  EXPECT_EQ(parsed->options.discoveryWindowMilliseconds, 2500);

  const std::vector<std::vector<const char*>> refused = {
      {"helper"},
      {"helper", "--parent=1", "--connect-ms=1", "--lookup-ms=1", "--request-ms=1"},
      {"helper", "--parent=0", "--connect-ms=1", "--lookup-ms=1", "--request-ms=1", "--discovery=off"},
      {"helper", "--parent=1", "--connect-ms=-1", "--lookup-ms=1", "--request-ms=1", "--discovery=off"},
      {"helper", "--parent=1", "--connect-ms=1x", "--lookup-ms=1", "--request-ms=1", "--discovery=off"},
      {"helper", "--parent=1", "--connect-ms=1", "--lookup-ms=1", "--request-ms=1", "--discovery=all"},
      {"helper", "--parent=1", "--connect-ms=1", "--lookup-ms=1", "--wait-ms=1", "--discovery=off"},
  };
  for (const auto& row : refused)
    EXPECT_FALSE(ParseHelperArguments(static_cast<int>(row.size()), row.data()).has_value())
        << row.size();
}

}  // namespace
