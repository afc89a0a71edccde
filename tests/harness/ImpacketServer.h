// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <sys/types.h>

#include <string>

#include "harness/SmbServer.h"
#include "support/TempDir.h"

// An SMB server that is not Samba, for tests: impacket's smbserver (Debian's python3-impacket,
// SMB2, guest access) on a claimed loopback address, port 445, serving one share from a
// temporary directory. It reports IPC$ as a disk share and serves its working directory there;
// it is started in the share's directory, so IPC$ holds the same files, the marker among them.
// Stopped by its PID when its object goes. Needs root (the address on lo, port 445).
namespace smbtest {

class ImpacketServer {
 public:
  // impacket lists a share under its name in capitals.
  explicit ImpacketServer(std::string share = "QUENLITH");
  ~ImpacketServer();
  ImpacketServer(const ImpacketServer&) = delete;
  ImpacketServer& operator=(const ImpacketServer&) = delete;

  // Whether Debian's python3 and impacket's smbserver are installed; the reason when not.
  static bool Available(std::string& reason);

  // Starts the server and waits until it accepts connections on port 445.
  bool Start(std::string& error);
  void Stop();

  const std::string& Address() const { return address_.Address(); }
  std::string ShareDirectory() const;
  // \\ADDRESS\SHARE
  std::string Unc() const;

 private:
  std::string share_;
  LoopbackAddress address_;
  TempDir directory_;
  pid_t server_ = -1;
};

}  // namespace smbtest
