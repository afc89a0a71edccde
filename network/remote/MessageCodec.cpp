// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Errors.h"
#include "network/remote/Protocol.h"
#include "network/remote/WireFormat.h"

namespace platform::remote {
namespace {

constexpr uint8_t kHasExtended = 1;
constexpr uint8_t kQueryFails = 2;
constexpr uint8_t kForget = 0;
constexpr uint8_t kGiven = 1;

bool Fits(const std::string& text) { return text.size() <= kMaximumString; }

bool ReadFlag(WireReader& in) {
  const uint8_t flag = in.Byte();
  if (flag > 1) in.Fail();
  return flag == 1;
}

// --- Bounds: what a message may hold, checked before it is written and after it is read.

bool WithinBounds(const Credentials& credentials) {
  return Fits(credentials.user) && Fits(credentials.domain) &&
         credentials.password.Size() <= kMaximumPassword;
}

bool WithinBounds(const NetEntry& entry) {
  return Fits(entry.localName) && Fits(entry.remoteName) && Fits(entry.comment) &&
         Fits(entry.provider) && Fits(entry.backendKey);
}

bool WithinBounds(const CallStatus& status) {
  return !status.extended || (Fits(status.extended->description) && Fits(status.extended->provider));
}

bool WithinBounds(const DiscoveredServer& server) {
  if (!Fits(server.name) || !Fits(server.address) || !Fits(server.workgroup) ||
      !Fits(server.comment) || server.sources.size() > kMaximumSources ||
      server.shares.size() > kMaximumPublishedShares)
    return false;
  for (const std::string& source : server.sources)
    if (!Fits(source)) return false;
  for (const std::string& share : server.shares)
    if (!Fits(share)) return false;
  return true;
}

bool WithinBounds(const SourceSurvey& survey) {
  if (survey.lines.size() > kMaximumSourceLines || survey.answers.size() > kMaximumSources)
    return false;
  for (const std::string& line : survey.lines)
    if (!Fits(line)) return false;
  for (const SourceAnswer& answer : survey.answers) {
    if (!Fits(answer.report.source) || !Fits(answer.report.summary) ||
        answer.workgroups.size() > kMaximumSurveyed || answer.servers.size() > kMaximumSurveyed)
      return false;
    for (const SurveyedWorkgroup& workgroup : answer.workgroups)
      if (!Fits(workgroup.name) || !Fits(workgroup.comment)) return false;
    for (const DiscoveredServer& server : answer.servers)
      if (!WithinBounds(server)) return false;
  }
  return true;
}

// A level ends with exactly one status that is neither an entry nor a batch end.
bool EndsOnce(const std::vector<CursorItem>& items) {
  if (items.empty()) return false;
  for (size_t index = 0; index < items.size(); ++index) {
    const uint32_t result = items[index].status.result;
    const bool ends = result != ERROR_SUCCESS && result != kEndOfBatch;
    if (ends != (index + 1 == items.size())) return false;
  }
  return true;
}

bool WithinBounds(const std::vector<LearnedName>& learned) {
  if (learned.size() > kMaximumLearnedPerMessage) return false;
  for (const LearnedName& name : learned)
    if (name.name.size() > kMaximumLearnedName || name.address.size() > kMaximumLearnedAddress)
      return false;
  return true;
}

bool WithinBounds(const std::vector<HostVerdict>& verdicts) {
  if (verdicts.size() > kMaximumVerdictsPerMessage) return false;
  for (const HostVerdict& verdict : verdicts)
    if (verdict.host.size() > kMaximumLearnedName || verdict.report.size() > kMaximumVerdictReport)
      return false;
  return true;
}

bool ReplyWithinBounds(const Message& message) {
  if (!IsRequest(message.answers) || !WithinBounds(message.status)) return false;
  if (message.items.size() > kMaximumLevelItems || message.entries.size() > kMaximumLevelItems ||
      message.ntBatch.names.size() > kMaximumShares || message.batch9x.names.size() > kMaximumShares ||
      message.notices.size() > kMaximumNoticesPerReply || !WithinBounds(message.survey))
    return false;
  // Only a level that opened carries items, and then it ends once: the program hands them out
  // one by one and stands on the last.
  const bool level = message.answers == MessageKind::OpenEnum && message.status.result == ERROR_SUCCESS;
  if (level ? !EndsOnce(message.items) : !message.items.empty()) return false;
  for (const CursorItem& item : message.items)
    if (!WithinBounds(item.status) || !WithinBounds(item.entry)) return false;
  for (const NetEntry& entry : message.entries)
    if (!WithinBounds(entry)) return false;
  for (const std::u16string& name : message.ntBatch.names)
    if (name.size() > kMaximumString) return false;
  for (const std::string& name : message.batch9x.names)
    if (!Fits(name)) return false;
  for (const std::string& notice : message.notices)
    if (!Fits(notice)) return false;
  return true;
}

bool WithinBounds(const Message& message) {
  if (message.kind == MessageKind::Hello) return Fits(message.text);
  if (!WithinBounds(message.learned) || !WithinBounds(message.verdicts)) return false;
  if (message.kind == MessageKind::Reply) return ReplyWithinBounds(message);
  if (!IsRequest(message.kind) || message.credentials.size() > kMaximumHandedShares) return false;
  for (const HandedShare& share : message.credentials)
    if (!Fits(share.uncPath) || (share.credentials && !WithinBounds(*share.credentials)))
      return false;
  if (message.kind == MessageKind::Survey)
    return message.mode >= SurveyMode::Begin && message.mode <= SurveyMode::Drop;
  return Fits(message.text) && message.wideText.size() <= kMaximumString &&
         (!message.parent || WithinBounds(*message.parent));
}

// --- Fields.

void WriteStatus(WireWriter& out, const CallStatus& status) {
  out.Word32(status.result);
  out.Word32(status.lastError);
  uint8_t flags = 0;
  if (status.extended) flags |= kHasExtended;
  if (status.extended && status.extended->queryFails) flags |= kQueryFails;
  out.Byte(flags);
  if (!status.extended) return;
  out.Word32(status.extended->code);
  out.Text(status.extended->description);
  out.Text(status.extended->provider);
}

CallStatus ReadStatus(WireReader& in) {
  CallStatus status;
  status.result = in.Word32();
  status.lastError = in.Word32();
  const uint8_t flags = in.Byte();
  if ((flags & ~(kHasExtended | kQueryFails)) != 0 ||
      ((flags & kQueryFails) != 0 && (flags & kHasExtended) == 0))
    in.Fail();
  if ((flags & kHasExtended) == 0) return status;
  ExtendedError extended;
  extended.code = in.Word32();
  extended.description = in.Text(kMaximumString);
  extended.provider = in.Text(kMaximumString);
  extended.queryFails = (flags & kQueryFails) != 0;
  status.extended = std::move(extended);
  return status;
}

void WriteEntry(WireWriter& out, const NetEntry& entry) {
  out.Word32(entry.scope);
  out.Word32(entry.type);
  out.Word32(entry.displayType);
  out.Word32(entry.usage);
  out.Text(entry.localName);
  out.Text(entry.remoteName);
  out.Text(entry.comment);
  out.Text(entry.provider);
  out.Text(entry.backendKey);
}

NetEntry ReadEntry(WireReader& in) {
  NetEntry entry;
  entry.scope = in.Word32();
  entry.type = in.Word32();
  entry.displayType = in.Word32();
  entry.usage = in.Word32();
  entry.localName = in.Text(kMaximumString);
  entry.remoteName = in.Text(kMaximumString);
  entry.comment = in.Text(kMaximumString);
  entry.provider = in.Text(kMaximumString);
  entry.backendKey = in.Text(kMaximumString);
  return entry;
}

// Strings of one list, each within kMaximumString.
void WriteTexts(WireWriter& out, const std::vector<std::string>& texts) {
  out.Word32(static_cast<uint32_t>(texts.size()));
  for (const std::string& text : texts) out.Text(text);
}

std::vector<std::string> ReadTexts(WireReader& in, size_t bound) {
  std::vector<std::string> texts;
  const uint32_t count = in.Count(bound);
  for (uint32_t index = 0; index < count && in.Ok(); ++index) texts.push_back(in.Text(kMaximumString));
  return texts;
}

void WriteServer(WireWriter& out, const DiscoveredServer& server) {
  out.Text(server.name);
  out.Text(server.address);
  out.Text(server.workgroup);
  out.Byte(server.isDomain ? 1 : 0);
  WriteTexts(out, server.sources);
  out.Text(server.comment);
  WriteTexts(out, server.shares);
}

DiscoveredServer ReadServer(WireReader& in) {
  DiscoveredServer server;
  server.name = in.Text(kMaximumString);
  server.address = in.Text(kMaximumString);
  server.workgroup = in.Text(kMaximumString);
  server.isDomain = ReadFlag(in);
  server.sources = ReadTexts(in, kMaximumSources);
  server.comment = in.Text(kMaximumString);
  server.shares = ReadTexts(in, kMaximumPublishedShares);
  return server;
}

void WriteSurvey(WireWriter& out, const SourceSurvey& survey) {
  out.Byte(survey.taken ? 1 : 0);
  WriteTexts(out, survey.lines);
  out.Word32(static_cast<uint32_t>(survey.answers.size()));
  for (const SourceAnswer& answer : survey.answers) {
    out.Text(answer.report.source);
    out.Byte(answer.report.ran ? 1 : 0);
    out.Text(answer.report.summary);
    out.Word32(static_cast<uint32_t>(answer.report.elapsedMilliseconds));
    out.Word32(static_cast<uint32_t>(answer.error));
    out.Word32(static_cast<uint32_t>(answer.workgroups.size()));
    for (const SurveyedWorkgroup& workgroup : answer.workgroups) {
      out.Text(workgroup.name);
      out.Text(workgroup.comment);
    }
    out.Word32(static_cast<uint32_t>(answer.servers.size()));
    for (const DiscoveredServer& server : answer.servers) WriteServer(out, server);
  }
}

SourceSurvey ReadSurvey(WireReader& in) {
  SourceSurvey survey;
  survey.taken = ReadFlag(in);
  survey.lines = ReadTexts(in, kMaximumSourceLines);
  const uint32_t answers = in.Count(kMaximumSources);
  for (uint32_t index = 0; index < answers && in.Ok(); ++index) {
    SourceAnswer answer;
    answer.report.source = in.Text(kMaximumString);
    answer.report.ran = ReadFlag(in);
    answer.report.summary = in.Text(kMaximumString);
    answer.report.elapsedMilliseconds = static_cast<int>(in.Word32());
    answer.error = static_cast<int>(in.Word32());
    const uint32_t workgroups = in.Count(kMaximumSurveyed);
    for (uint32_t item = 0; item < workgroups && in.Ok(); ++item) {
      SurveyedWorkgroup workgroup;
      workgroup.name = in.Text(kMaximumString);
      workgroup.comment = in.Text(kMaximumString);
      answer.workgroups.push_back(std::move(workgroup));
    }
    const uint32_t servers = in.Count(kMaximumSurveyed);
    for (uint32_t item = 0; item < servers && in.Ok(); ++item) answer.servers.push_back(ReadServer(in));
    survey.answers.push_back(std::move(answer));
  }
  return survey;
}

void WriteLearned(WireWriter& out, const std::vector<LearnedName>& learned) {
  out.Word32(static_cast<uint32_t>(learned.size()));
  for (const LearnedName& name : learned) {
    out.Text(name.name);
    out.Text(name.address);
  }
}

std::vector<LearnedName> ReadLearned(WireReader& in) {
  std::vector<LearnedName> learned;
  const uint32_t count = in.Count(kMaximumLearnedPerMessage);
  for (uint32_t index = 0; index < count && in.Ok(); ++index) {
    LearnedName name;
    name.name = in.Text(kMaximumLearnedName);
    name.address = in.Text(kMaximumLearnedAddress);
    learned.push_back(std::move(name));
  }
  return learned;
}

void WriteVerdicts(WireWriter& out, const std::vector<HostVerdict>& verdicts) {
  out.Word32(static_cast<uint32_t>(verdicts.size()));
  for (const HostVerdict& verdict : verdicts) {
    out.Text(verdict.host);
    out.Word32(verdict.error);
    out.Text(verdict.report);
  }
}

std::vector<HostVerdict> ReadVerdicts(WireReader& in) {
  std::vector<HostVerdict> verdicts;
  const uint32_t count = in.Count(kMaximumVerdictsPerMessage);
  for (uint32_t index = 0; index < count && in.Ok(); ++index) {
    HostVerdict verdict;
    verdict.host = in.Text(kMaximumLearnedName);
    verdict.error = in.Word32();
    verdict.report = in.Text(kMaximumVerdictReport);
    verdicts.push_back(std::move(verdict));
  }
  return verdicts;
}

void WriteCredentials(WireWriter& out, const std::vector<HandedShare>& shares) {
  out.Word32(static_cast<uint32_t>(shares.size()));
  for (const HandedShare& share : shares) {
    out.Text(share.uncPath);
    out.Byte(share.credentials ? kGiven : kForget);
    if (!share.credentials) continue;
    out.Text(share.credentials->user);
    out.Text(share.credentials->domain);
    out.Text(share.credentials->password.View());
  }
}

std::vector<HandedShare> ReadCredentials(WireReader& in) {
  std::vector<HandedShare> shares;
  const uint32_t count = in.Count(kMaximumHandedShares);
  for (uint32_t index = 0; index < count && in.Ok(); ++index) {
    HandedShare share;
    share.uncPath = in.Text(kMaximumString);
    if (ReadFlag(in)) {
      auto credentials = std::make_shared<Credentials>();
      credentials->user = in.Text(kMaximumString);
      credentials->domain = in.Text(kMaximumString);
      // Straight into memory of its own: the payload is wiped by whoever received it.
      credentials->password = in.Secret(kMaximumPassword);
      share.credentials = std::move(credentials);
    }
    shares.push_back(std::move(share));
  }
  return shares;
}

// --- Messages.

void WriteReply(WireWriter& out, const Message& message) {
  out.Byte(static_cast<uint8_t>(message.answers));
  WriteStatus(out, message.status);
  out.Word32(message.number);
  out.Word32(static_cast<uint32_t>(message.items.size()));
  for (const CursorItem& item : message.items) {
    WriteStatus(out, item.status);
    if (item.status.result == ERROR_SUCCESS) WriteEntry(out, item.entry);
  }
  out.Word32(static_cast<uint32_t>(message.entries.size()));
  for (const NetEntry& entry : message.entries) WriteEntry(out, entry);
  out.Word32(static_cast<uint32_t>(message.ntBatch.names.size()));
  for (const std::u16string& name : message.ntBatch.names) out.WideText(name);
  out.Word32(message.ntBatch.totalEntries);
  out.Word32(message.ntBatch.nextResumeHandle);
  WriteTexts(out, message.batch9x.names);
  out.Word16(message.batch9x.available);
  WriteSurvey(out, message.survey);
  WriteTexts(out, message.notices);
}

void ReadReply(WireReader& in, Message& message) {
  message.answers = static_cast<MessageKind>(in.Byte());
  message.status = ReadStatus(in);
  message.number = in.Word32();
  const uint32_t items = in.Count(kMaximumLevelItems);
  for (uint32_t index = 0; index < items && in.Ok(); ++index) {
    CursorItem item;
    item.status = ReadStatus(in);
    if (item.status.result == ERROR_SUCCESS) item.entry = ReadEntry(in);
    message.items.push_back(std::move(item));
  }
  const uint32_t entries = in.Count(kMaximumLevelItems);
  for (uint32_t index = 0; index < entries && in.Ok(); ++index) message.entries.push_back(ReadEntry(in));
  const uint32_t names = in.Count(kMaximumShares);
  for (uint32_t index = 0; index < names && in.Ok(); ++index)
    message.ntBatch.names.push_back(in.WideText(kMaximumString));
  message.ntBatch.totalEntries = in.Word32();
  message.ntBatch.nextResumeHandle = in.Word32();
  message.batch9x.names = ReadTexts(in, kMaximumShares);
  message.batch9x.available = in.Word16();
  message.survey = ReadSurvey(in);
  message.notices = ReadTexts(in, kMaximumNoticesPerReply);
}

void Write(WireWriter& out, const Message& message) {
  out.Byte(static_cast<uint8_t>(message.kind));
  switch (message.kind) {
    case MessageKind::Hello:
      out.Word32(kHelloMagic);
      out.Word32(message.version);
      out.Text(message.text);
      return;
    case MessageKind::Reply:
      WriteReply(out, message);
      break;
    case MessageKind::OpenEnum:
      out.Byte(message.parent ? 1 : 0);
      if (message.parent) WriteEntry(out, *message.parent);
      break;
    case MessageKind::ShareEnumNT:
      out.WideText(message.wideText);
      out.Word32(message.number);
      break;
    case MessageKind::ShareEnum9x:
    case MessageKind::FindFirst:
    case MessageKind::RememberCredentials:
      out.Text(message.text);
      break;
    case MessageKind::Survey:
      out.Byte(static_cast<uint8_t>(message.mode));
      break;
  }
  if (message.kind != MessageKind::Reply) WriteCredentials(out, message.credentials);
  WriteLearned(out, message.learned);
  WriteVerdicts(out, message.verdicts);
}

}  // namespace

bool IsRequest(MessageKind kind) {
  return kind >= MessageKind::OpenEnum && kind <= MessageKind::RememberCredentials;
}

std::string EncodeMessage(const Message& message) {
  if (!WithinBounds(message)) return {};
  WireWriter out;
  bool secret = false;
  for (const HandedShare& share : message.credentials) secret = secret || share.credentials;
  if (secret) {
    // The buffer must not grow once a password is in it: what it gave up would keep a copy.
    WireWriter counting = WireWriter::Counting();
    Write(counting, message);
    out.Reserve(counting.Size());
  }
  Write(out, message);
  if (out.Size() > kMaximumFrame) {
    std::string refused = out.Take();
    WipeBuffer(refused);
    return {};
  }
  return out.Take();
}

std::optional<Message> DecodeMessage(const std::string& payload) {
  if (payload.empty() || payload.size() > kMaximumFrame) return std::nullopt;
  WireReader in(payload);
  Message message;
  message.kind = static_cast<MessageKind>(in.Byte());
  switch (message.kind) {
    case MessageKind::Hello:
      if (in.Word32() != kHelloMagic) in.Fail();
      message.version = in.Word32();
      message.text = in.Text(kMaximumString);
      break;
    case MessageKind::Reply:
      ReadReply(in, message);
      break;
    case MessageKind::OpenEnum:
      if (ReadFlag(in)) message.parent = ReadEntry(in);
      break;
    case MessageKind::ShareEnumNT:
      message.wideText = in.WideText(kMaximumString);
      message.number = in.Word32();
      break;
    case MessageKind::ShareEnum9x:
    case MessageKind::FindFirst:
    case MessageKind::RememberCredentials:
      message.text = in.Text(kMaximumString);
      break;
    case MessageKind::Survey:
      message.mode = static_cast<SurveyMode>(in.Byte());
      break;
    default:
      return std::nullopt;
  }
  if (IsRequest(message.kind)) message.credentials = ReadCredentials(in);
  if (message.kind != MessageKind::Hello) {
    message.learned = ReadLearned(in);
    message.verdicts = ReadVerdicts(in);
  }
  if (!in.Ok() || !in.AtEnd() || !WithinBounds(message)) return std::nullopt;
  return message;
}

void WipeBuffer(std::string& buffer) {
  WipeMemory(buffer.data(), buffer.size());
  buffer.clear();
}

}  // namespace platform::remote
