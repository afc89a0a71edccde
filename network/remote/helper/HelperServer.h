// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

#include "platform/NetworkBackend.h"
#include "network/remote/FrameChannel.h"
#include "network/remote/Protocol.h"
#include "network/remote/helper/HelperGate.h"

// The helper's side of the socket: says hello, then serves one request at a time from the
// backend it is given until the program closes the socket, with exactly one reply to each and
// nothing sent in between. What came with a request (credentials, learned names) is applied
// before the call; a level is read to its end in the helper and sent whole, batch ends and a
// failure after some entries included; the lines for ERROR.log that the call left and the names
// discovery learned go in the reply. The survey that the program asked for stays here, for the
// program to have it used or dropped. A request that does not decode ends the helper: the
// program never sends one.
namespace platform::remote {

class HelperServer {
 public:
  // gate: the backend's, for what discovery learns; null for a backend that learns nothing.
  HelperServer(FrameChannel& channel, HelperGate* gate) : channel_(channel), gate_(gate) {}

  bool Hello(const std::string& initializationError);
  // Serves until the program goes; false when it ends on a broken frame or socket.
  bool Serve(NetworkBackend& backend);

 private:
  Message Answer(NetworkBackend& backend, const Message& request);
  bool Send(const Message& message);

  FrameChannel& channel_;
  HelperGate* gate_;
  // The survey last taken, whole: its browsed workgroups included, which the program never sees.
  SourceSurvey survey_;
};

}  // namespace platform::remote
