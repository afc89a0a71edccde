// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Errors.h"
#include "network/remote/Protocol.h"
#include "network/remote/SurveyCodec.h"
#include "network/remote/WireFormat.h"

namespace platform::remote {
namespace {

constexpr uint8_t kHasExtended = 1;
constexpr uint8_t kQueryFails = 2;

bool WithinBound(const std::string& text) { return text.size() <= kMaximumString; }

bool WithinBounds(const Credentials& credentials) {
  return WithinBound(credentials.user) && WithinBound(credentials.domain) &&
         credentials.password.Size() <= kMaximumPassword;
}

constexpr uint8_t kForget = 0;
constexpr uint8_t kGiven = 1;

bool WithinBounds(const NetEntry& entry) {
  return WithinBound(entry.localName) && WithinBound(entry.remoteName) &&
         WithinBound(entry.comment) && WithinBound(entry.provider) && WithinBound(entry.backendKey);
}

bool WithinBounds(const CallStatus& status) {
  return !status.extended ||
         (WithinBound(status.extended->description) && WithinBound(status.extended->provider));
}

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

// A level ends with exactly one status that is neither an entry nor a batch end, and only an
// entry's item carries an entry.
bool EndsOnce(const std::vector<CursorItem>& items) {
  if (items.empty()) return false;
  for (size_t index = 0; index < items.size(); ++index) {
    const uint32_t result = items[index].status.result;
    const bool ends = result != ERROR_SUCCESS && result != kEndOfBatch;
    if (ends != (index + 1 == items.size())) return false;
  }
  return true;
}

bool WithinBounds(const Message& message) {
  switch (message.kind) {
    case MessageKind::Hello:
    case MessageKind::ShareEnum9x:
    case MessageKind::FindFirst:
    case MessageKind::GateCheck:
    case MessageKind::Notice:
    case MessageKind::RememberCredentials:
      return WithinBound(message.text);
    case MessageKind::SupplyCredentials:
      return WithinBound(message.text) &&
             (!message.credentials || WithinBounds(*message.credentials));
    case MessageKind::OpenEnum:
      return !message.parent || WithinBounds(*message.parent);
    case MessageKind::ShareEnumNT:
      return message.wideText.size() <= kMaximumString;
    case MessageKind::GateVerdict:
      return WithinBound(message.address) && WithinBound(message.text);
    case MessageKind::GateLearn:
      return WithinBound(message.text) && WithinBound(message.address);
    case MessageKind::OpenEnumReply:
      if (!WithinBounds(message.status) || message.items.size() > kMaximumLevelItems) return false;
      if (message.status.result != ERROR_SUCCESS) return message.items.empty();
      if (!EndsOnce(message.items)) return false;
      for (const CursorItem& item : message.items)
        if (!WithinBounds(item.status) || !WithinBounds(item.entry)) return false;
      return true;
    case MessageKind::ShareEnumNTReply:
      if (!WithinBounds(message.status) || message.ntBatch.names.size() > kMaximumShares)
        return false;
      for (const std::u16string& name : message.ntBatch.names)
        if (name.size() > kMaximumString) return false;
      return true;
    case MessageKind::ShareEnum9xReply:
      if (!WithinBounds(message.status) || message.batch9x.names.size() > kMaximumShares)
        return false;
      for (const std::string& name : message.batch9x.names)
        if (!WithinBound(name)) return false;
      return true;
    case MessageKind::SurveySourcesReply:
    case MessageKind::UseSurvey:
      return SurveyWithinBounds(message.survey);
    case MessageKind::BeginSurveyReply:
      if (message.entries.size() > kMaximumLevelItems) return false;
      for (const NetEntry& entry : message.entries)
        if (!WithinBounds(entry)) return false;
      return true;
    case MessageKind::BeginSurvey:
    case MessageKind::SurveySources:
    case MessageKind::UseSurveyReply:
    case MessageKind::FindFirstReply:
    case MessageKind::SupplyCredentialsReply:
    case MessageKind::RememberCredentialsReply:
      return true;
  }
  return false;
}

}  // namespace

MessageKind ReplyKindOf(MessageKind request) {
  switch (request) {
    case MessageKind::OpenEnum: return MessageKind::OpenEnumReply;
    case MessageKind::ShareEnumNT: return MessageKind::ShareEnumNTReply;
    case MessageKind::ShareEnum9x: return MessageKind::ShareEnum9xReply;
    case MessageKind::FindFirst: return MessageKind::FindFirstReply;
    case MessageKind::SurveySources: return MessageKind::SurveySourcesReply;
    case MessageKind::BeginSurvey: return MessageKind::BeginSurveyReply;
    case MessageKind::UseSurvey: return MessageKind::UseSurveyReply;
    case MessageKind::GateCheck: return MessageKind::GateVerdict;
    case MessageKind::SupplyCredentials: return MessageKind::SupplyCredentialsReply;
    case MessageKind::RememberCredentials: return MessageKind::RememberCredentialsReply;
    default: return request;
  }
}

std::string EncodeMessage(const Message& message) {
  if (!WithinBounds(message)) return {};
  WireWriter out;
  if (message.credentials)
    out.Reserve(1 + 4 + message.text.size() + 1 + 12 + message.credentials->user.size() +
                message.credentials->domain.size() + message.credentials->password.Size());
  out.Byte(static_cast<uint8_t>(message.kind));
  switch (message.kind) {
    case MessageKind::Hello:
      out.Word32(kHelloMagic);
      out.Word32(message.version);
      out.Text(message.text);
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
    case MessageKind::GateCheck:
    case MessageKind::Notice:
    case MessageKind::RememberCredentials:
      out.Text(message.text);
      break;
    case MessageKind::SupplyCredentials:
      out.Text(message.text);
      out.Byte(message.credentials ? kGiven : kForget);
      if (!message.credentials) break;
      out.Text(message.credentials->user);
      out.Text(message.credentials->domain);
      out.Text(message.credentials->password.View());
      break;
    case MessageKind::BeginSurvey:
    case MessageKind::SurveySources:
    case MessageKind::UseSurveyReply:
      break;
    case MessageKind::BeginSurveyReply:
      out.Word32(static_cast<uint32_t>(message.entries.size()));
      for (const NetEntry& entry : message.entries) WriteEntry(out, entry);
      break;
    case MessageKind::GateVerdict:
      out.Word32(message.number);
      out.Text(message.address);
      out.Text(message.text);
      break;
    case MessageKind::GateLearn:
      out.Text(message.text);
      out.Text(message.address);
      break;
    case MessageKind::OpenEnumReply:
      WriteStatus(out, message.status);
      out.Word32(static_cast<uint32_t>(message.items.size()));
      for (const CursorItem& item : message.items) {
        WriteStatus(out, item.status);
        if (item.status.result == ERROR_SUCCESS) WriteEntry(out, item.entry);
      }
      break;
    case MessageKind::ShareEnumNTReply:
      WriteStatus(out, message.status);
      out.Word32(static_cast<uint32_t>(message.ntBatch.names.size()));
      for (const std::u16string& name : message.ntBatch.names) out.WideText(name);
      out.Word32(message.ntBatch.totalEntries);
      out.Word32(message.ntBatch.nextResumeHandle);
      break;
    case MessageKind::ShareEnum9xReply:
      WriteStatus(out, message.status);
      out.Word32(static_cast<uint32_t>(message.batch9x.names.size()));
      for (const std::string& name : message.batch9x.names) out.Text(name);
      out.Word16(message.batch9x.available);
      break;
    case MessageKind::FindFirstReply:
    case MessageKind::SupplyCredentialsReply:
    case MessageKind::RememberCredentialsReply:
      out.Word32(message.number);
      break;
    case MessageKind::SurveySourcesReply:
    case MessageKind::UseSurvey:
      WriteSurvey(out, message.survey);
      break;
  }
  if (out.Bytes().size() > kMaximumFrame) return {};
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
    case MessageKind::OpenEnum: {
      const uint8_t hasParent = in.Byte();
      if (hasParent > 1) in.Fail();
      if (hasParent == 1) message.parent = ReadEntry(in);
      break;
    }
    case MessageKind::ShareEnumNT:
      message.wideText = in.WideText(kMaximumString);
      message.number = in.Word32();
      break;
    case MessageKind::ShareEnum9x:
    case MessageKind::FindFirst:
    case MessageKind::GateCheck:
    case MessageKind::Notice:
    case MessageKind::RememberCredentials:
      message.text = in.Text(kMaximumString);
      break;
    case MessageKind::SupplyCredentials: {
      message.text = in.Text(kMaximumString);
      const uint8_t given = in.Byte();
      if (given > kGiven) in.Fail();
      if (given != kGiven) break;
      auto credentials = std::make_shared<Credentials>();
      credentials->user = in.Text(kMaximumString);
      credentials->domain = in.Text(kMaximumString);
      credentials->password = in.Secret(kMaximumPassword);
      message.credentials = std::move(credentials);
      break;
    }
    case MessageKind::BeginSurvey:
    case MessageKind::SurveySources:
    case MessageKind::UseSurveyReply:
      break;
    case MessageKind::BeginSurveyReply: {
      const uint32_t count = in.Count(kMaximumLevelItems);
      for (uint32_t index = 0; index < count && in.Ok(); ++index)
        message.entries.push_back(ReadEntry(in));
      break;
    }
    case MessageKind::GateVerdict:
      message.number = in.Word32();
      message.address = in.Text(kMaximumString);
      message.text = in.Text(kMaximumString);
      break;
    case MessageKind::GateLearn:
      message.text = in.Text(kMaximumString);
      message.address = in.Text(kMaximumString);
      break;
    case MessageKind::OpenEnumReply: {
      message.status = ReadStatus(in);
      const uint32_t count = in.Count(kMaximumLevelItems);
      for (uint32_t index = 0; index < count && in.Ok(); ++index) {
        CursorItem item;
        item.status = ReadStatus(in);
        if (item.status.result == ERROR_SUCCESS) item.entry = ReadEntry(in);
        message.items.push_back(std::move(item));
      }
      if (in.Ok() && !WithinBounds(message)) in.Fail();
      break;
    }
    case MessageKind::ShareEnumNTReply: {
      message.status = ReadStatus(in);
      const uint32_t count = in.Count(kMaximumShares);
      for (uint32_t index = 0; index < count && in.Ok(); ++index)
        message.ntBatch.names.push_back(in.WideText(kMaximumString));
      message.ntBatch.totalEntries = in.Word32();
      message.ntBatch.nextResumeHandle = in.Word32();
      break;
    }
    case MessageKind::ShareEnum9xReply: {
      message.status = ReadStatus(in);
      const uint32_t count = in.Count(kMaximumShares);
      for (uint32_t index = 0; index < count && in.Ok(); ++index)
        message.batch9x.names.push_back(in.Text(kMaximumString));
      message.batch9x.available = in.Word16();
      break;
    }
    case MessageKind::FindFirstReply:
    case MessageKind::SupplyCredentialsReply:
    case MessageKind::RememberCredentialsReply:
      message.number = in.Word32();
      break;
    case MessageKind::SurveySourcesReply:
    case MessageKind::UseSurvey:
      message.survey = ReadSurvey(in);
      break;
    default:
      return std::nullopt;
  }
  if (!in.Ok() || !in.AtEnd()) return std::nullopt;
  return message;
}

void WipeBuffer(std::string& buffer) {
  WipeMemory(buffer.data(), buffer.size());
  buffer.clear();
}

}  // namespace platform::remote
