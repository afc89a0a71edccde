// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Credentials.h"
#include "platform/NetworkBackend.h"
#include "platform/SourceSurvey.h"

// The words that the program and its network helpers exchange over their socket pair. Every
// frame is a 32-bit little-endian length and then that many bytes: a kind, then the kind's
// fields (integers little-endian, strings as a 32-bit length and the bytes). The helper speaks
// first, with its hello; the program then sends one request at a time and reads until its reply,
// answering the helper's gate questions on the way. Every count and length has a bound, and a
// frame that breaks one is refused as a whole, from either side.
namespace platform::remote {

constexpr uint32_t kProtocolVersion = 5;
// "TVNH": a hello that does not begin with it comes from some other program.
constexpr uint32_t kHelloMagic = 0x484E5654u;

constexpr size_t kMaximumFrame = 32u << 20;
constexpr size_t kMaximumString = 64u << 10;
// Items of one level, the batch ends and the final status included.
constexpr size_t kMaximumLevelItems = 200000;
constexpr size_t kMaximumShares = 200000;
constexpr size_t kMaximumSourceLines = 256;
// A password longer than this is no password a person typed or a keyring holds for SMB.
constexpr size_t kMaximumPassword = 1024;
// What one call may leave besides its reply: its lines for ERROR.log (a handful at most: the
// keyring, a refusal) and the names that discovery learned (a link's worth of servers). A helper
// that sends more is not a helper of this program's.
constexpr size_t kMaximumNoticesPerReply = 64;
constexpr size_t kMaximumLearnedPerReply = 4096;
// A notice is one line of ERROR.log; a longer one is cut to this.
constexpr size_t kMaximumNoticeLength = 4096;
// A learned name is a host name (DNS: 253 bytes) and its address an IP literal.
constexpr size_t kMaximumLearnedName = 255;
constexpr size_t kMaximumLearnedAddress = 64;

enum class MessageKind : uint8_t {
  // Helper to program, once, first.
  Hello = 1,
  // Program to helper: the network backend's calls.
  OpenEnum = 2,
  ShareEnumNT = 3,
  ShareEnum9x = 4,
  FindFirst = 5,
  SurveySources = 6,
  // The user's answer to the password prompt for a share (or none: forget it), and the request
  // to save it in the keyring. Only this socket carries the password.
  SupplyCredentials = 7,
  UseSurvey = 8,
  RememberCredentials = 9,
  // The quick part of the survey: the browsed servers, while discovery still listens.
  BeginSurvey = 10,
  // Helper to program in the middle of a call: the program's gate decides whether a host may be
  // asked, once for every helper; what discovery learned goes the same way.
  GateCheck = 16,
  GateLearn = 18,
  // Helper to program, before a reply: a line for ERROR.log that the call left.
  Notice = 19,
  // Program to helper: the answer to a GateCheck.
  GateVerdict = 17,
  // Helper to program: the replies, one kind for each call.
  OpenEnumReply = 32,
  ShareEnumNTReply = 33,
  ShareEnum9xReply = 34,
  FindFirstReply = 35,
  SurveySourcesReply = 36,
  UseSurveyReply = 37,
  SupplyCredentialsReply = 38,
  RememberCredentialsReply = 39,
  BeginSurveyReply = 40,
};

// One step of a level as the cursor handed it out: an entry (result 0), the end of a batch, or
// the status that ends the level.
struct CursorItem {
  CallStatus status;
  NetEntry entry;
};

// Every kind in one value; each kind uses the fields that its comment names.
struct Message {
  MessageKind kind = MessageKind::Hello;
  // Hello: version and the helper's initialisation error (empty when it is ready).
  uint32_t version = 0;
  std::string text;
  // OpenEnum: the parent, if any. OpenEnumReply: status and, when it is 0, the level's items,
  // the last of which ends it (neither 0 nor kEndOfBatch).
  std::optional<NetEntry> parent;
  CallStatus status;
  std::vector<CursorItem> items;
  // BeginSurveyReply: the servers that browsing listed, as the walk will meet them.
  std::vector<NetEntry> entries;
  // ShareEnumNT: wideText and number (the resume handle). ShareEnum9x, FindFirst, GateCheck,
  // Notice, SupplyCredentials and RememberCredentials: text (for the last two, the UNC path).
  std::u16string wideText;
  uint32_t number = 0;
  // ShareEnumNTReply: status, ntBatch. ShareEnum9xReply: status, batch9x. FindFirstReply and
  // GateVerdict: number (the result); GateVerdict and GateLearn: address; GateLearn: text (name);
  // GateVerdict: text (how a name found nowhere was looked for). SupplyCredentialsReply and
  // RememberCredentialsReply: number (the result).
  ShareBatchNT ntBatch;
  ShareBatch9x batch9x;
  std::string address;
  // SurveySourcesReply and UseSurvey.
  SourceSurvey survey;
  // SupplyCredentials: null forgets the share's. Shared rather than copied, so that copying a
  // message makes no second copy of the password.
  std::shared_ptr<const Credentials> credentials;
};

// The payload of a frame (without its length), for a message that keeps every bound.
std::string EncodeMessage(const Message& message);
// Null when the payload is not one well-formed message within every bound, with nothing after it.
std::optional<Message> DecodeMessage(const std::string& payload);

// Wipes a payload or frame buffer that may have held a password, and empties it.
void WipeBuffer(std::string& buffer);

// The reply kind that answers a request kind.
MessageKind ReplyKindOf(MessageKind request);

}  // namespace platform::remote
