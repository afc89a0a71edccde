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
  return !payload.empty() && channel_.Send(payload) == FrameResult::Done;
}

Message HelperServer::Answer(NetworkBackend& backend, const Message& request) {
  Message reply;
  reply.kind = MessageKind::Reply;
  reply.answers = request.kind;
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
    case MessageKind::RememberCredentials:
      reply.number = backend.RememberCredentials(request.text);
      break;
    case MessageKind::Survey:
      switch (request.mode) {
        case SurveyMode::Begin:
          reply.entries = backend.BeginSurvey();
          break;
        case SurveyMode::Take:
          survey_ = backend.SurveySources();
          reply.survey.taken = survey_.taken;
          reply.survey.lines = survey_.lines;
          reply.survey.answers = survey_.answers;
          break;
        case SurveyMode::Use:
          backend.UseSurvey(survey_);
          break;
        case SurveyMode::Drop:
          survey_ = {};
          backend.UseSurvey({});
          break;
      }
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
    if (!request || !IsRequest(request->kind)) return false;
    for (const HandedShare& share : request->credentials)
      backend.SupplyCredentials(share.uncPath, share.credentials.get());
    if (gate_ != nullptr) {
      gate_->Adopt(request->learned);
      gate_->AdoptVerdicts(request->verdicts);
    }
    Message reply = Answer(backend, *request);
    request.reset();
    reply.notices = backend.TakeNotices();
    // A call leaves a handful of lines; one that left more says the first of them.
    if (reply.notices.size() > kMaximumNoticesPerReply) reply.notices.resize(kMaximumNoticesPerReply);
    for (std::string& notice : reply.notices)
      if (notice.size() > kMaximumString) notice.resize(kMaximumString);
    if (gate_ != nullptr) {
      reply.learned = gate_->TakeLearned();
      reply.verdicts = gate_->TakeVerdicts();
    }
    if (Send(reply)) continue;
    // An answer beyond the protocol's bounds goes back as a failure of the call, so that the
    // program hears of it rather than waiting for its bound.
    Message failure;
    failure.kind = MessageKind::Reply;
    failure.answers = reply.answers;
    failure.status = {ERROR_NOT_ENOUGH_MEMORY, ERROR_NOT_ENOUGH_MEMORY, std::nullopt};
    failure.number = ERROR_NOT_ENOUGH_MEMORY;
    failure.learned = std::move(reply.learned);
    failure.verdicts = std::move(reply.verdicts);
    if (!Send(failure)) return false;
  }
}

}  // namespace platform::remote
