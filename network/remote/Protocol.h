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
// first, with its hello; the program then sends one request at a time and reads exactly one
// reply to it. Nothing else travels mid-call in either direction: what a request needs from the
// program (credentials, names that discovery learned elsewhere) goes with it, and what a call
// leaves besides its answer (lines for ERROR.log, names discovery learned) comes back inside the
// reply. Every count and length has a bound, and a frame that breaks one is refused as a whole,
// from either side.
namespace platform::remote {

constexpr uint32_t kProtocolVersion = 6;
// "TVNH": a hello that does not begin with it comes from some other program.
constexpr uint32_t kHelloMagic = 0x484E5654u;

constexpr size_t kMaximumFrame = 32u << 20;
constexpr size_t kMaximumString = 64u << 10;
// Items of one level, the batch ends and the final status included.
constexpr size_t kMaximumLevelItems = 200000;
constexpr size_t kMaximumShares = 200000;
constexpr size_t kMaximumSourceLines = 256;
constexpr size_t kMaximumSources = 16;
constexpr size_t kMaximumSurveyed = 200000;
// Shares a source published for one server.
constexpr size_t kMaximumPublishedShares = 1024;
// A password longer than this is no password a person typed or a keyring holds for SMB.
constexpr size_t kMaximumPassword = 1024;
// Shares whose credentials one request hands over or takes back: each share the user answered
// the prompt for in a run, at most once given and once taken back.
constexpr size_t kMaximumSuppliedShares = 1024;
constexpr size_t kMaximumHandedShares = 2 * kMaximumSuppliedShares;
// What one call may leave besides its answer: its lines for ERROR.log (a handful at most: the
// keyring, a refusal) and the names that discovery learned (a link's worth of servers). The same
// bound holds for the names the program hands a helper with one request.
constexpr size_t kMaximumNoticesPerReply = 64;
constexpr size_t kMaximumLearnedPerMessage = 4096;
// A notice is one line of ERROR.log; a longer one is cut to this where it is received.
constexpr size_t kMaximumNoticeLength = 4096;
// A learned name is a host name (DNS: 253 bytes) and its address an IP literal.
constexpr size_t kMaximumLearnedName = 255;
constexpr size_t kMaximumLearnedAddress = 64;
// Unreachable hosts one message carries, each named as a learned name is, and how a name found
// nowhere was looked for (a line of the log).
constexpr size_t kMaximumVerdictsPerMessage = 4096;
constexpr size_t kMaximumVerdictReport = kMaximumNoticeLength;

enum class MessageKind : uint8_t {
  // Helper to program, once, first.
  Hello = 1,
  // Program to helper: the network backend's calls, each a unit that the program needs whole.
  OpenEnum = 2,
  ShareEnumNT = 3,
  ShareEnum9x = 4,
  FindFirst = 5,
  // The helper's own survey of the sources of servers, in one of its SurveyModes.
  Survey = 6,
  // Saves the credentials that the helper was handed for a share in the keyring.
  RememberCredentials = 7,
  // Helper to program: the answer to every request, naming the kind it answers.
  Reply = 8,
};

// The survey stays in the helper that took it: the program asks for its lines and answers, and
// then tells that helper to build its tree from it or to drop it, without sending it back.
enum class SurveyMode : uint8_t {
  // The quick part: the browsed servers, while discovery still listens.
  Begin = 1,
  // The whole survey, finishing one that was begun.
  Take = 2,
  Use = 3,
  Drop = 4,
};

// One step of a level as the cursor handed it out: an entry (result 0), the end of a batch, or
// the status that ends the level.
struct CursorItem {
  CallStatus status;
  NetEntry entry;
};

// The user's answer for one share, handed to a helper with a request; null takes it back. Shared
// rather than copied, so that copying a message makes no second copy of the password.
struct HandedShare {
  std::string uncPath;
  std::shared_ptr<const Credentials> credentials;
};

// A server that discovery found at an address: told by the helper that ran discovery, handed to
// the others, whose gates then know the name.
struct LearnedName {
  std::string name;
  std::string address;
};

// A host that one helper's gate found unreachable by probing it, handed to the others so that
// the host costs its bound once: the cause and, for a name found nowhere, how it was looked for.
struct HostVerdict {
  std::string host;
  uint32_t error = 0;
  std::string report;
};

// Every kind in one value; each kind uses the fields that its comment names.
struct Message {
  MessageKind kind = MessageKind::Hello;
  // Hello: version and the helper's initialisation error (empty when it is ready).
  uint32_t version = 0;
  // ShareEnum9x, FindFirst, RememberCredentials: the server, pattern or UNC path.
  std::string text;
  // OpenEnum: the parent, if any.
  std::optional<NetEntry> parent;
  // ShareEnumNT: the server and the resume handle (number).
  std::u16string wideText;
  uint32_t number = 0;
  // Survey.
  SurveyMode mode = SurveyMode::Begin;

  // Every request: what the helper has not been handed yet, applied before the call.
  std::vector<HandedShare> credentials;
  // Every request and every reply: learned names and unreachable hosts, in the order they were
  // learned and found.
  std::vector<LearnedName> learned;
  std::vector<HostVerdict> verdicts;

  // Reply: the request kind it answers, and the answer's fields. OpenEnum: status and, when it is
  // 0, the level's items, the last of which ends it (neither 0 nor kEndOfBatch). ShareEnumNT:
  // status, ntBatch. ShareEnum9x: status, batch9x. FindFirst and RememberCredentials: number.
  // Survey Begin: entries (the browsed servers as the walk will meet them); Take: survey.
  MessageKind answers = MessageKind::Reply;
  CallStatus status;
  std::vector<CursorItem> items;
  std::vector<NetEntry> entries;
  ShareBatchNT ntBatch;
  ShareBatch9x batch9x;
  // Carried without the browsed workgroups, which only the helper's own tree reads.
  SourceSurvey survey;
  // The lines for ERROR.log that the call left, in their order.
  std::vector<std::string> notices;
};

// The payload of a frame (without its length), for a message that keeps every bound; empty
// otherwise.
std::string EncodeMessage(const Message& message);
// Null when the payload is not one well-formed message within every bound, with nothing after it.
std::optional<Message> DecodeMessage(const std::string& payload);

// Wipes a payload or frame buffer that may have held a password, and empties it.
void WipeBuffer(std::string& buffer);

// A request kind, as opposed to Hello and Reply.
bool IsRequest(MessageKind kind);

}  // namespace platform::remote
