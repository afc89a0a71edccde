// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <mutex>

#include "platform/NetworkBackend.h"
#include "network/remote/FrameChannel.h"
#include "network/remote/Protocol.h"

// The helper's side of the socket: says hello, then serves one request at a time from the
// backend it is given until the program closes the socket. A level is read to its end in the
// helper and sent whole, batch ends and a failure after some entries included. The lines for
// ERROR.log that a call left go to the program just before its reply. A request that
// does not decode ends the helper: the program never sends one. Sends are serialised, so that the
// backend's own threads may report what they learn while a call runs (Send); reading is the
// serving thread's alone (Ask).
namespace platform::remote {

class HelperServer {
 public:
  explicit HelperServer(FrameChannel& channel) : channel_(channel) {}

  bool Hello(const std::string& initializationError);
  // Serves until the program goes; false when it ends on a broken frame or socket.
  bool Serve(NetworkBackend& backend);

  // A message from the helper in the middle of a call, without an answer.
  bool Send(const Message& message);
  // A question to the program in the middle of a call; its answer, or null when the program is
  // gone. Only from the thread that runs Serve.
  std::optional<Message> Ask(const Message& question, MessageKind answerKind);

 private:
  Message Answer(NetworkBackend& backend, const Message& request);

  FrameChannel& channel_;
  std::mutex sendMutex_;
};

}  // namespace platform::remote
