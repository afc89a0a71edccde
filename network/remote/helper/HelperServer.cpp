// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/remote/helper/HelperServer.h"

#include "platform/Errors.h"

namespace platform::remote {
namespace {

// Reads the level to its end, within the protocol's bound: a level that never ends is cut there
// with a failure rather than left to grow without limit.
void ReadLevel(EnumCursor& cursor, std::vector<CursorItem>& items) {
  for (;;) {
    if (items.size() + 1 >= kMaximumLevelItems) {
      items.push_back({{ERROR_NOT_ENOUGH_MEMORY, ERROR_NOT_ENOUGH_MEMORY, std::nullopt}, {}});
      return;
    }
    CursorItem item;
    item.status = cursor.Next(item.entry);
    if (item.status.result != ERROR_SUCCESS) item.entry = {};
    const bool ends = item.status.result != ERROR_SUCCESS && item.status.result != kEndOfBatch;
    items.push_back(std::move(item));
    if (ends) return;
  }
}

}  // namespace

bool HelperServer::Hello(const std::string& initializationError) {
  Message hello;
  hello.kind = MessageKind::Hello;
  hello.version = kProtocolVersion;
  hello.text = initializationError.substr(0, kMaximumString);
  return Send(hello);
}

bool HelperServer::Send(const Message& message) {
  const std::string payload = EncodeMessage(message);
  if (payload.empty()) return false;
  std::lock_guard lock(sendMutex_);
  return channel_.Send(payload) == FrameResult::Done;
}

std::optional<Message> HelperServer::Ask(const Message& question, MessageKind answerKind) {
  if (!Send(question)) return std::nullopt;
  std::string payload;
  if (channel_.Receive(payload) != FrameResult::Done) return std::nullopt;
  std::optional<Message> answer = DecodeMessage(payload);
  if (!answer || answer->kind != answerKind) return std::nullopt;
  return answer;
}

Message HelperServer::Answer(NetworkBackend& backend, const Message& request) {
  Message reply;
  reply.kind = ReplyKindOf(request.kind);
  switch (request.kind) {
    case MessageKind::OpenEnum: {
      std::unique_ptr<EnumCursor> cursor;
      reply.status = backend.OpenEnum(request.parent ? &*request.parent : nullptr, cursor);
      if (reply.status.result == ERROR_SUCCESS && cursor) ReadLevel(*cursor, reply.items);
      else if (reply.status.result == ERROR_SUCCESS)
        reply.items.push_back({{ERROR_NO_MORE_ITEMS, ERROR_NO_MORE_ITEMS, std::nullopt}, {}});
      break;
    }
    case MessageKind::ShareEnumNT:
      reply.status = backend.ShareEnumNT(request.wideText, request.number, reply.ntBatch);
      break;
    case MessageKind::ShareEnum9x:
      reply.status = backend.ShareEnum9x(request.text, reply.batch9x);
      break;
    case MessageKind::FindFirst:
      reply.number = backend.FindFirst(request.text);
      break;
    case MessageKind::BeginSurvey:
      reply.entries = backend.BeginSurvey();
      break;
    case MessageKind::SurveySources:
      reply.survey = backend.SurveySources();
      break;
    case MessageKind::UseSurvey:
      backend.UseSurvey(request.survey);
      break;
    case MessageKind::SupplyCredentials:
      reply.number = backend.SupplyCredentials(request.text, request.credentials.get());
      break;
    case MessageKind::RememberCredentials:
      reply.number = backend.RememberCredentials(request.text);
      break;
    default:
      break;
  }
  return reply;
}

bool HelperServer::Serve(NetworkBackend& backend) {
  for (;;) {
    std::string payload;
    const FrameResult received = channel_.Receive(payload);
    if (received == FrameResult::Closed) return true;
    if (received != FrameResult::Done) return false;
    std::optional<Message> request = DecodeMessage(payload);
    // The request may have carried a password; the backend keeps its own copy.
    WipeBuffer(payload);
    if (!request || ReplyKindOf(request->kind) == request->kind ||
        request->kind == MessageKind::GateCheck)
      return false;
    const Message reply = Answer(backend, *request);
    request.reset();
    // The lines the call left for ERROR.log go first, so that the program has them when the
    // call returns.
    for (std::string& line : backend.TakeNotices()) {
      Message notice;
      notice.kind = MessageKind::Notice;
      notice.text = std::move(line);
      if (notice.text.size() > kMaximumString) notice.text.resize(kMaximumString);
      if (!Send(notice)) return false;
    }
    if (Send(reply)) continue;
    // An answer beyond the protocol's bounds goes back as a failure of the call, so that the
    // program hears of it rather than waiting for its bound.
    Message failure;
    failure.kind = reply.kind;
    failure.status = {ERROR_NOT_ENOUGH_MEMORY, ERROR_NOT_ENOUGH_MEMORY, std::nullopt};
    failure.number = ERROR_NOT_ENOUGH_MEMORY;
    if (!Send(failure)) return false;
  }
}

}  // namespace platform::remote
