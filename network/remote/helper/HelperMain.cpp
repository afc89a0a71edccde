// SPDX-License-Identifier: GPL-3.0-or-later
// tollvane-network-helper: holds libsmbclient and the discovery of servers for the program, which
// never loads either. Started by the program only, with the socket to it as descriptor 3.
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "network/remote/FrameChannel.h"
#include "network/remote/HelperArguments.h"
#include "network/remote/helper/HelperServer.h"
#include "network/remote/helper/ParentGate.h"
#include "network/smb/SmbBackend.h"

int main(int argc, char** argv) {
  const auto arguments = platform::remote::ParseHelperArguments(argc, argv);
  if (!arguments) {
    std::fprintf(stderr, "tollvane-network-helper: started by the program only\n");
    return 2;
  }
  // The helper ends with the program, even when nothing is left to close its socket; a parent
  // that went before the request took effect is seen at once.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != arguments->parent) return 1;

  platform::remote::FrameChannel channel(platform::remote::kHelperSocket);
  platform::remote::HelperServer server(channel);
  platform::smb::SmbBackend backend(arguments->options,
                                    std::make_unique<platform::remote::ParentGate>(server));
  if (!server.Hello(backend.InitializationError())) return 1;
  if (!backend.InitializationError().empty()) return 1;
  // From here on the helper holds passwords: no core file of it, and no other process of the
  // user may read its memory through ptrace or /proc. Set after the start-up, which needs neither.
  if (::prctl(PR_SET_DUMPABLE, 0) != 0) return 1;
  return server.Serve(backend) ? 0 : 1;
}
