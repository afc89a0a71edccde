// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/Errors.h"
#include "network/remote/FrameChannel.h"
#include "network/remote/HelperArguments.h"
#include "network/remote/Protocol.h"
#include "network/remote/WireFormat.h"
#include "network/remote/helper/HelperGate.h"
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
  entry.backendKey = "key:" + name;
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

Message Reply(MessageKind answers) {
  Message reply;
  reply.kind = MessageKind::Reply;
  reply.answers = answers;
  return reply;
}

Message LevelReply() {
  Message reply = Reply(MessageKind::OpenEnum);
  reply.items.push_back({{}, Server("ALPHA")});
  reply.items.push_back({{kEndOfBatch, 0, std::nullopt}, {}});
  reply.items.push_back({{}, Server("BETA")});
  ExtendedError extended{1231, "The network location cannot be reached.", "Samba Network", false};
  reply.items.push_back({{ERROR_EXTENDED_ERROR, ERROR_EXTENDED_ERROR, extended}, {}});
  return reply;
}

void ExpectSameServers(const std::vector<DiscoveredServer>& got, const std::vector<DiscoveredServer>& sent) {
  ASSERT_EQ(got.size(), sent.size());
  for (size_t item = 0; item < got.size(); ++item) {
    const DiscoveredServer& one = got[item];
    const DiscoveredServer& other = sent[item];
    EXPECT_EQ(std::tie(one.name, one.address, one.workgroup, one.isDomain, one.sources, one.comment, one.shares),
              std::tie(other.name, other.address, other.workgroup, other.isDomain, other.sources,
                       other.comment, other.shares));
  }
}

// Every field of the one message value, as the decoder gave it back.
void ExpectSame(const Message& got, const Message& sent) {
  EXPECT_EQ(got.kind, sent.kind);
  EXPECT_EQ(got.version, sent.version);
  EXPECT_EQ(got.text, sent.text);
  EXPECT_EQ(got.wideText, sent.wideText);
  EXPECT_EQ(got.number, sent.number);
  EXPECT_EQ(got.mode, sent.mode);
  EXPECT_EQ(got.answers, sent.answers);
  ASSERT_EQ(got.parent.has_value(), sent.parent.has_value());
  if (sent.parent) {
    EXPECT_TRUE(SameEntry(*got.parent, *sent.parent));
  }
  ASSERT_EQ(got.credentials.size(), sent.credentials.size());
  for (size_t index = 0; index < sent.credentials.size(); ++index) {
    const HandedShare& left = got.credentials[index];
    const HandedShare& right = sent.credentials[index];
    EXPECT_EQ(left.uncPath, right.uncPath);
    ASSERT_EQ(left.credentials != nullptr, right.credentials != nullptr);
    if (!right.credentials) continue;
    EXPECT_EQ(left.credentials->user, right.credentials->user);
    EXPECT_EQ(left.credentials->domain, right.credentials->domain);
    EXPECT_EQ(left.credentials->password.View(), right.credentials->password.View());
  }
  ASSERT_EQ(got.verdicts.size(), sent.verdicts.size());
  for (size_t index = 0; index < sent.verdicts.size(); ++index)
    EXPECT_EQ(std::tie(got.verdicts[index].host, got.verdicts[index].error, got.verdicts[index].report),
              std::tie(sent.verdicts[index].host, sent.verdicts[index].error, sent.verdicts[index].report));
  ASSERT_EQ(got.learned.size(), sent.learned.size());
  for (size_t index = 0; index < sent.learned.size(); ++index)
    EXPECT_EQ(std::tie(got.learned[index].name, got.learned[index].address),
              std::tie(sent.learned[index].name, sent.learned[index].address));
  EXPECT_TRUE(SameStatus(got.status, sent.status));
  ASSERT_EQ(got.items.size(), sent.items.size());
  for (size_t index = 0; index < sent.items.size(); ++index) {
    EXPECT_TRUE(SameStatus(got.items[index].status, sent.items[index].status));
    EXPECT_TRUE(SameEntry(got.items[index].entry, sent.items[index].entry));
  }
  ASSERT_EQ(got.entries.size(), sent.entries.size());
  for (size_t index = 0; index < sent.entries.size(); ++index)
    EXPECT_TRUE(SameEntry(got.entries[index], sent.entries[index]));
  EXPECT_EQ(got.ntBatch.names, sent.ntBatch.names);
  EXPECT_EQ(got.ntBatch.totalEntries, sent.ntBatch.totalEntries);
  EXPECT_EQ(got.ntBatch.nextResumeHandle, sent.ntBatch.nextResumeHandle);
  EXPECT_EQ(got.batch9x.names, sent.batch9x.names);
  EXPECT_EQ(got.batch9x.available, sent.batch9x.available);
  EXPECT_EQ(got.notices, sent.notices);
  const SourceSurvey& survey = got.survey;
  EXPECT_EQ(survey.taken, sent.survey.taken);
  EXPECT_EQ(survey.lines, sent.survey.lines);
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
    ExpectSameServers(left.servers, right.servers);
  }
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
  // A request with everything the program hands over: an answer, one taken back, learned names.
  Message find;
  find.kind = MessageKind::FindFirst;
  find.text = "\\\\FILES\\private\\Suite\\Client\\*.version";
  find.credentials = {
      {"\\\\FILES\\private", std::make_shared<const Credentials>(Credentials{
                                  "alice", "OFFICE",
                                  SecretText(std::string(kMaximumPassword - 1, 'p') + '\0')})},
      {"\\\\files\\old", nullptr}};
  find.learned = {{"ALPHA", "10.0.0.2"}, {"fe80-host", "fe80::1%eth0"}};
  find.verdicts = {{"DELTA", ERROR_BAD_NETPATH, "lmhosts (/etc/samba/lmhosts), the host's resolver"},
                   {"10.0.0.9", ERROR_SEM_TIMEOUT, ""}};
  Message nt;
  nt.kind = MessageKind::ShareEnumNT;
  nt.wideText = u"\\\\ALPHA";
  nt.number = 7;
  Message nineX;
  nineX.kind = MessageKind::ShareEnum9x;
  nineX.text = "\\\\ALPHA";
  Message remember;
  remember.kind = MessageKind::RememberCredentials;
  remember.text = "\\\\FILES\\private";
  std::vector<Message> sent = {hello, open, root, find, nt, nineX, remember};
  for (SurveyMode mode : {SurveyMode::Begin, SurveyMode::Take, SurveyMode::Use, SurveyMode::Drop}) {
    Message survey;
    survey.kind = MessageKind::Survey;
    survey.mode = mode;
    sent.push_back(survey);
  }

  Message ntReply = Reply(MessageKind::ShareEnumNT);
  ntReply.status = {ERROR_MORE_DATA, ERROR_MORE_DATA, std::nullopt};
  ntReply.ntBatch = {{u"Quenlith", std::u16string(1, char16_t(0xD800))}, 7, 2};
  Message nineXReply = Reply(MessageKind::ShareEnum9x);
  nineXReply.batch9x = {{"PUBLIC", ""}, 3};
  Message found = Reply(MessageKind::FindFirst);
  found.number = ERROR_SEM_TIMEOUT;
  found.notices = {"\\\\FILES refused the guest\n", ""};
  found.learned = {{"BETA", "10.0.0.3"}};
  found.verdicts = {{"EPSILON", ERROR_SEM_TIMEOUT, ""}};
  Message taken = Reply(MessageKind::Survey);
  taken.survey.taken = true;
  taken.survey.lines = {"NetBIOS browsing: 1 workgroup: WG\n", ""};
  SourceAnswer browsed;
  browsed.report = {"NetBIOS browsing", true, "NetBIOS browsing: 1 workgroup: WG", 12};
  browsed.error = -2;
  browsed.workgroups = {{"WG", "the office"}};
  browsed.servers = {{"ALPHA", "10.0.0.2", "WG", true, {"NetBIOS", "WS-Discovery"}, "files"},
                     {"fs1.ad.example", "", "AD.EXAMPLE", true, {"Directory"}, "", {"Apps", "Hidden$"}}};
  taken.survey.answers = {browsed, SourceAnswer{}};
  Message failed = Reply(MessageKind::OpenEnum);
  failed.status = {ERROR_EXTENDED_ERROR, ERROR_EXTENDED_ERROR,
                   ExtendedError{0, "", "", /*queryFails=*/true}};
  Message begun = Reply(MessageKind::Survey);
  begun.entries = {Server("ALPHA"), Server("BETA")};
  Message remembered = Reply(MessageKind::RememberCredentials);
  remembered.number = ERROR_ACCESS_DENIED;
  for (const Message& reply : {LevelReply(), failed, ntReply, nineXReply, found, taken, begun,
                               remembered, Reply(MessageKind::Survey)})
    sent.push_back(reply);

  for (const Message& message : sent) {
    SCOPED_TRACE(static_cast<int>(message.kind) * 100 + static_cast<int>(message.answers));
    const std::string payload = EncodeMessage(message);
    ASSERT_FALSE(payload.empty());
    const std::optional<Message> got = DecodeMessage(payload);
    ASSERT_TRUE(got.has_value());
    ExpectSame(*got, message);
  }
}

// How a reply is written field by field, as a sender that ignored the bounds would write it.
struct ReplyShape {
  MessageKind answers = MessageKind::FindFirst;
  uint8_t statusFlags = 0;
  uint32_t result = 0;
  std::vector<CursorItem> items;
  uint32_t entries = 0;
  uint8_t surveyFlag = 0;
  uint32_t lines = 0;
  uint32_t notices = 0;
  uint32_t learned = 0;
  std::string learnedName = "ALPHA";
  uint32_t verdicts = 0;
  std::string report;
};

void WriteReplyUpToSurvey(WireWriter& out, const ReplyShape& shape) {
  out.Byte(static_cast<uint8_t>(MessageKind::Reply));
  out.Byte(static_cast<uint8_t>(shape.answers));
  out.Word32(shape.result);
  out.Word32(0);
  out.Byte(shape.statusFlags);
  if (shape.statusFlags != 0) {
    out.Word32(0);
    out.Text("");
    out.Text("");
  }
  out.Word32(0);
  out.Word32(static_cast<uint32_t>(shape.items.size()));
  for (const CursorItem& item : shape.items) {
    out.Word32(item.status.result);
    out.Word32(0);
    out.Byte(0);
    if (item.status.result == 0) {
      for (int field = 0; field < 4; ++field) out.Word32(0);
      for (int field = 0; field < 5; ++field) out.Text("x");
    }
  }
  out.Word32(shape.entries);
  for (uint32_t entry = 0; entry < shape.entries; ++entry) {
    for (int field = 0; field < 4; ++field) out.Word32(0);
    for (int field = 0; field < 5; ++field) out.Text("");
  }
  for (int field = 0; field < 4; ++field) out.Word32(0);  // NT names, total, next, 9x names
  out.Word16(0);
}

void WriteReplyAfterSurvey(WireWriter& out, const ReplyShape& shape) {
  out.Word32(shape.notices);
  for (uint32_t notice = 0; notice < shape.notices; ++notice) out.Text("a line\n");
  out.Word32(shape.learned);
  for (uint32_t name = 0; name < shape.learned; ++name) {
    out.Text(shape.learnedName);
    out.Text("10.0.0.2");
  }
  out.Word32(shape.verdicts);
  for (uint32_t verdict = 0; verdict < shape.verdicts; ++verdict) {
    out.Text("DELTA");
    out.Word32(ERROR_BAD_NETPATH);
    out.Text(shape.report);
  }
}

std::string ReplyPayload(const ReplyShape& shape) {
  WireWriter out;
  WriteReplyUpToSurvey(out, shape);
  out.Byte(shape.surveyFlag);
  out.Word32(shape.lines);
  for (uint32_t line = 0; line < shape.lines; ++line) out.Text("");
  out.Word32(0);
  WriteReplyAfterSurvey(out, shape);
  return out.Take();
}

// A request, its own fields written by `fields`, then what it hands over.
template <typename Fields>
std::string RequestPayload(MessageKind kind, Fields fields, uint32_t shares = 0, uint32_t learned = 0) {
  WireWriter out;
  out.Byte(static_cast<uint8_t>(kind));
  fields(out);
  out.Word32(shares);
  for (uint32_t share = 0; share < shares; ++share) {
    out.Text("\\\\FILES\\private");
    out.Byte(0);
  }
  out.Word32(learned);
  for (uint32_t name = 0; name < learned; ++name) {
    out.Text("ALPHA");
    out.Text("10.0.0.2");
  }
  out.Word32(0);
  return out.Take();
}

TEST(HelperProtocolTest, RefusesEveryMalformedFrame) {
  const std::string level = EncodeMessage(LevelReply());
  const CursorItem entry{{}, {}};
  const CursorItem end{{ERROR_NO_MORE_ITEMS, 0, std::nullopt}, {}};
  const CursorItem batch{{kEndOfBatch, 0, std::nullopt}, {}};
  const auto levelOf = [](std::vector<CursorItem> items) {
    ReplyShape shape;
    shape.answers = MessageKind::OpenEnum;
    shape.items = std::move(items);
    return ReplyPayload(shape);
  };
  const auto replyWith = [](auto change) {
    ReplyShape shape;
    change(shape);
    return ReplyPayload(shape);
  };
  const auto path = [](WireWriter& out) { out.Text("\\\\FILES\\x"); };
  // The payloads just inside the bounds decode: the cases below fail for their one fault.
  ASSERT_TRUE(DecodeMessage(levelOf({entry, batch, end})).has_value());
  ASSERT_TRUE(DecodeMessage(replyWith([](ReplyShape& shape) {
                shape.notices = kMaximumNoticesPerReply;
                shape.learned = kMaximumLearnedPerMessage;
                shape.learnedName = std::string(kMaximumLearnedName, 'n');
                shape.lines = kMaximumSourceLines;
                shape.verdicts = kMaximumVerdictsPerMessage;
                shape.report = std::string(kMaximumVerdictReport, 'r');
              })).has_value());
  ASSERT_TRUE(DecodeMessage(RequestPayload(MessageKind::FindFirst, path, kMaximumHandedShares,
                                           kMaximumLearnedPerMessage))
                  .has_value());

  struct Case {
    const char* name;
    std::string payload;
  };
  const Case cases[] = {
      {"empty", ""},
      {"unknown kind", std::string(1, '\x63')},
      {"a request without what it hands over", [&] {
         WireWriter out;
         out.Byte(static_cast<uint8_t>(MessageKind::FindFirst));
         path(out);
         return out.Take();
       }()},
      {"credentials whose flag is neither 0 nor 1", [&] {
         WireWriter out;
         out.Byte(static_cast<uint8_t>(MessageKind::FindFirst));
         path(out);
         out.Word32(1);
         out.Text("\\\\FILES\\private");
         out.Byte(2);
         out.Word32(0);
         return out.Take();
       }()},
      {"a password longer than the bound", [&] {
         WireWriter out;
         out.Byte(static_cast<uint8_t>(MessageKind::FindFirst));
         path(out);
         out.Word32(1);
         out.Text("\\\\FILES\\private");
         out.Byte(1);
         out.Text("alice");
         out.Text("");
         out.Text(std::string(kMaximumPassword + 1, 'p'));
         out.Word32(0);
         return out.Take();
       }()},
      {"more handed shares than the bound",
       RequestPayload(MessageKind::FindFirst, path, kMaximumHandedShares + 1)},
      {"more handed names than the bound",
       RequestPayload(MessageKind::FindFirst, path, 0, kMaximumLearnedPerMessage + 1)},
      {"truncated level", level.substr(0, level.size() - 1)},
      {"a byte after the end", level + '\0'},
      {"a string longer than the bound",
       RequestPayload(MessageKind::FindFirst, [](WireWriter& out) { out.Text(std::string(kMaximumString + 1, 'a')); })},
      {"a string longer than the frame", [] {
         WireWriter out;
         out.Byte(static_cast<uint8_t>(MessageKind::FindFirst));
         out.Word32(1000);
         return out.Take();
       }()},
      {"a survey mode that does not exist",
       RequestPayload(MessageKind::Survey, [](WireWriter& out) { out.Byte(5); })},
      {"a survey request without its mode", RequestPayload(MessageKind::Survey, [](WireWriter&) {})},
      {"a parent flag that is neither 0 nor 1",
       RequestPayload(MessageKind::OpenEnum, [](WireWriter& out) { out.Byte(2); })},
      {"a reply that answers a reply", replyWith([](ReplyShape& shape) { shape.answers = MessageKind::Reply; })},
      {"a reply that answers a hello", replyWith([](ReplyShape& shape) { shape.answers = MessageKind::Hello; })},
      {"a survey with more lines than the bound",
       replyWith([](ReplyShape& shape) { shape.lines = kMaximumSourceLines + 1; })},
      {"a survey whose flag is neither 0 nor 1", replyWith([](ReplyShape& shape) { shape.surveyFlag = 2; })},
      {"more early servers than the bound", [] {
         ReplyShape shape;
         shape.answers = MessageKind::Survey;
         std::string payload = ReplyPayload(shape);
         // The entries' count sits after the answered kind, the status, the number and the items.
         const size_t at = 1 + 1 + 9 + 4 + 4;
         const uint32_t count = kMaximumLevelItems + 1;
         for (int byte = 0; byte < 4; ++byte) payload[at + byte] = static_cast<char>(count >> (8 * byte));
         return payload;
       }()},
      {"an early server cut short", [] {
         Message begun = Reply(MessageKind::Survey);
         begun.entries = {Server("ALPHA")};
         const std::string whole = EncodeMessage(begun);
         return whole.substr(0, whole.size() - 1);
       }()},
      {"more notices than a reply holds",
       replyWith([](ReplyShape& shape) { shape.notices = kMaximumNoticesPerReply + 1; })},
      {"more learned names than a reply holds",
       replyWith([](ReplyShape& shape) { shape.learned = kMaximumLearnedPerMessage + 1; })},
      {"a learned name longer than a host name", replyWith([](ReplyShape& shape) {
         shape.learned = 1;
         shape.learnedName = std::string(kMaximumLearnedName + 1, 'n');
       })},
      {"more unreachable hosts than a message holds",
       replyWith([](ReplyShape& shape) { shape.verdicts = kMaximumVerdictsPerMessage + 1; })},
      {"a report of a name found nowhere longer than a line of the log", replyWith([](ReplyShape& shape) {
         shape.verdicts = 1;
         shape.report = std::string(kMaximumVerdictReport + 1, 'r');
       })},
      {"a level without its end", levelOf({entry, batch})},
      {"a level that ends twice", levelOf({entry, end, end})},
      {"an empty level", levelOf({})},
      {"items in a reply that is no level", replyWith([&](ReplyShape& shape) { shape.items = {end}; })},
      {"items in a level that failed", replyWith([&](ReplyShape& shape) {
         shape.answers = MessageKind::OpenEnum;
         shape.result = ERROR_BAD_NETPATH;
         shape.items = {end};
       })},
      {"a hello from another program", [] {
         WireWriter out;
         out.Byte(static_cast<uint8_t>(MessageKind::Hello));
         out.Word32(0x12345678);
         out.Word32(kProtocolVersion);
         out.Text("");
         return out.Take();
       }()},
      {"an unknown status flag", replyWith([](ReplyShape& shape) { shape.statusFlags = 4; })},
      {"a query failure without its extended error", replyWith([](ReplyShape& shape) { shape.statusFlags = 2; })},
  };
  for (const Case& row : cases) EXPECT_FALSE(DecodeMessage(row.payload).has_value()) << row.name;

  // The sender keeps the bounds too.
  Message tooLong;
  tooLong.kind = MessageKind::FindFirst;
  tooLong.text.assign(kMaximumString + 1, 'a');
  Message longPassword;
  longPassword.kind = MessageKind::FindFirst;
  longPassword.credentials = {{"\\\\FILES\\private", std::make_shared<const Credentials>(Credentials{
                                                         "alice", "", SecretText(std::string(kMaximumPassword + 1, 'p'))})}};
  Message flooded = Reply(MessageKind::FindFirst);
  flooded.notices.assign(kMaximumNoticesPerReply + 1, "x\n");
  Message unended = Reply(MessageKind::OpenEnum);
  Message overSurvey = Reply(MessageKind::Survey);
  overSurvey.survey.answers.resize(1);
  overSurvey.survey.answers[0].servers.resize(1);
  overSurvey.survey.answers[0].servers[0].sources.assign(kMaximumSources + 1, "NetBIOS");
  for (const Message& message : {tooLong, longPassword, flooded, unended, overSurvey})
    EXPECT_TRUE(EncodeMessage(message).empty()) << static_cast<int>(message.kind);
}

// How many of each repeated field a survey holds; every other field is empty.
struct SurveyShape {
  uint32_t lines = 0;
  uint32_t answers = 1;
  uint32_t workgroups = 0;
  uint32_t servers = 1;
  uint32_t sources = 0;
  uint32_t shares = 0;
};

// A survey's reply written field by field, as a sender that ignored the bounds would write it.
std::string SurveyPayload(const SurveyShape& shape) {
  WireWriter out;
  ReplyShape reply;
  reply.answers = MessageKind::Survey;
  WriteReplyUpToSurvey(out, reply);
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
    for (uint32_t item = 0; item < shape.servers; ++item) {
      for (int field = 0; field < 3; ++field) out.Text("");
      out.Byte(0);
      out.Word32(shape.sources);
      for (uint32_t source = 0; source < shape.sources; ++source) out.Text("NetBIOS");
      out.Text("");
      out.Word32(shape.shares);
      for (uint32_t share = 0; share < shape.shares; ++share) out.Text("\\\\S\\P");
    }
  }
  WriteReplyAfterSurvey(out, reply);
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
      {"the published shares of a server", &SurveyShape::shares, static_cast<uint32_t>(kMaximumPublishedShares)},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    SurveyShape shape;
    shape.*row.field = row.bound;
    const std::optional<Message> within = DecodeMessage(SurveyPayload(shape));
    ASSERT_TRUE(within.has_value());
    const SourceSurvey& survey = within->survey;
    const size_t taken = row.field == &SurveyShape::lines        ? survey.lines.size()
                         : row.field == &SurveyShape::answers    ? survey.answers.size()
                         : row.field == &SurveyShape::workgroups ? survey.answers[0].workgroups.size()
                         : row.field == &SurveyShape::servers    ? survey.answers[0].servers.size()
                         : row.field == &SurveyShape::sources    ? survey.answers[0].servers[0].sources.size()
                                                                 : survey.answers[0].servers[0].shares.size();
    EXPECT_EQ(taken, row.bound);
    shape.*row.field = row.bound + 1;
    EXPECT_FALSE(DecodeMessage(SurveyPayload(shape)).has_value());
  }
}

TEST(HelperProtocolTest, FramesKeepTheirBoundsAndSayWhyTheyEnd) {
  int sockets[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
  FrameChannel program(sockets[0]);
  FrameChannel helper(sockets[1]);
  const auto soon = [] { return platform::Deadline::After(std::chrono::milliseconds(50)); };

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
        [&] { sending = program.Send(sent, platform::Deadline::After(std::chrono::seconds(30))); });
    std::string got;
    const FrameResult received =
        helper.Receive(got, platform::Deadline::After(std::chrono::seconds(30)));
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

// A lookup that hands the helper the user's answer for its share.
Message SupplyRequest() {
  Message supply;
  supply.kind = MessageKind::FindFirst;
  supply.text = "\\\\FILES\\a-share-whose-name-outgrows-any-first-buffer\\Suite\\Client";
  supply.credentials = {{"\\\\FILES\\a-share-whose-name-outgrows-any-first-buffer",
                         std::make_shared<const Credentials>(
                             Credentials{"alice", "OFFICE", SecretText(kWipedPassword)})}};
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

// Finds the file once it was handed the credentials with the password.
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
  uint32_t FindFirst(const std::string&) override { return given_ ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND; }
  uint32_t SupplyCredentials(const std::string&, const Credentials* credentials) override {
    given_ = credentials != nullptr && credentials->password.View() == kWipedPassword;
    return ERROR_SUCCESS;
  }

 private:
  bool given_ = false;
};

// The helper's side: the request that brought a password is wiped before its buffer goes.
TEST(HelperProtocolTest, TheHelperWipesTheRequestThatBroughtAPassword) {
  if (!freed_memory::Watch::Installed()) GTEST_SKIP() << "this build reports no freed blocks";
  int sockets[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
  auto program = std::make_unique<FrameChannel>(sockets[0]);
  FrameChannel helperEnd(sockets[1]);
  HelperServer server(helperEnd, nullptr);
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
      program->Receive(frame, platform::Deadline::After(std::chrono::seconds(10)));
  program.reset();
  helper.join();
  ASSERT_EQ(sent, FrameResult::Done);
  ASSERT_EQ(received, FrameResult::Done);
  const std::optional<Message> reply = DecodeMessage(frame);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->kind, MessageKind::Reply);
  EXPECT_EQ(reply->answers, MessageKind::FindFirst);
  EXPECT_EQ(reply->number, ERROR_SUCCESS) << "the helper's backend got the password";
  EXPECT_TRUE(served);
  EXPECT_EQ(watch.BlocksHoldingSecret(), 0);
}

// In the middle of its call the backend decides a host's reachability, learns a name and leaves a
// line for the log, as the SMB backend's proof and survey do.
class BusyBackend : public CredentialsBackend {
 public:
  explicit BusyBackend(HelperGate& gate) : gate_(gate) {}
  uint32_t FindFirst(const std::string&) override {
    const uint32_t verdict = gate_.Check("127.0.0.1");
    gate_.Learn("ALPHA", "10.0.0.2");
    notices_.push_back("\\\\127.0.0.1 was asked\n");
    return verdict == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : verdict;
  }
  std::vector<std::string> TakeNotices() override { return std::exchange(notices_, {}); }

 private:
  HelperGate& gate_;
  std::vector<std::string> notices_;
};

// A program side that, once it has sent its request, never writes again still gets its reply,
// and it is the first and only frame that comes: the helper asks nothing back mid-call, and what
// the call learned and left comes inside the reply.
TEST(HelperProtocolTest, AHelperCallNeverWaitsOnTheProgram) {
  int sockets[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
  auto program = std::make_unique<FrameChannel>(sockets[0]);
  FrameChannel helperEnd(sockets[1]);
  gate::SmbOptions options;
  options.connectTimeoutMilliseconds = 200;
  HelperGate gate(options);
  HelperServer server(helperEnd, &gate);
  BusyBackend backend(gate);
  std::thread helper([&] { server.Serve(backend); });
  Message request;
  request.kind = MessageKind::FindFirst;
  request.text = "\\\\127.0.0.1\\share\\x";
  request.learned = {{"BETA", "10.0.0.3"}};
  ASSERT_EQ(program->Send(EncodeMessage(request)), FrameResult::Done);
  std::string frame;
  const FrameResult received = program->Receive(frame, platform::Deadline::After(std::chrono::seconds(10)));
  std::string more;
  const FrameResult after = program->Receive(more, platform::Deadline::After(std::chrono::milliseconds(50)));
  program.reset();
  helper.join();
  ASSERT_EQ(received, FrameResult::Done);
  const std::optional<Message> reply = DecodeMessage(frame);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->kind, MessageKind::Reply);
  EXPECT_EQ(reply->answers, MessageKind::FindFirst);
  EXPECT_NE(reply->number, ERROR_SUCCESS);
  EXPECT_EQ(reply->notices, std::vector<std::string>{"\\\\127.0.0.1 was asked\n"});
  ASSERT_EQ(reply->learned.size(), 1u) << "what the program handed over is not sent back";
  EXPECT_EQ(reply->learned[0].name, "ALPHA");
  EXPECT_EQ(after, FrameResult::TimedOut) << "nothing follows the reply";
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
