// SPDX-License-Identifier: GPL-3.0-or-later
#include "harness/ImpacketServer.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "harness/SmbProcess.h"

namespace smbtest {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Runs impacket's smbserver as a child process on a loopback address and shares one temporary
// directory through it. Start makes the directory, spawns the process and polls port 445 until a
// connection succeeds. A server_ above zero marks a child still to be stopped, which Stop does and
// the destructor asks for too.
constexpr const char* kPython = "/usr/bin/python3";

// Debian installs the script among the package's examples; some releases also as a command.
std::string ServerScript() {
  for (const char* path : {"/usr/share/doc/python3-impacket/examples/smbserver.py", "/usr/bin/impacket-smbserver"})
    if (access(path, R_OK) == 0) return path;
  return {};
}

}  // namespace

ImpacketServer::ImpacketServer(std::string share) : share_(std::move(share)) {}

ImpacketServer::~ImpacketServer() { Stop(); }

bool ImpacketServer::Available(std::string& reason) {
  if (!IsRoot()) {
    reason = "needs root: an address on lo and port 445";
    return false;
  }
  // The same lookup supplies the script path in Start, so an empty result has to be caught here,
  // before it becomes an argument to python3.
  if (access(kPython, X_OK) != 0 || ServerScript().empty()) {
    reason = "python3-impacket is not installed";
    return false;
  }
  return true;
}

std::string ImpacketServer::ShareDirectory() const { return directory_ / "share"; }

std::string ImpacketServer::Unc() const { return "\\\\" + Address() + "\\" + share_; }

bool ImpacketServer::Start(std::string& error) {
  if (Address().empty()) {
    error = "no free loopback address";
    return false;
  }
  // Must come before the spawn, because env -C changes into this directory before it runs the
  // interpreter.
  fs::create_directories(ShareDirectory());
  const std::string log = directory_ / "smbserver.log";
  // Debian's own interpreter, never one that PATH happens to name first.
  server_ = SpawnDaemon({"/usr/bin/env", "-C", ShareDirectory(), kPython, ServerScript(), "-smb2support", "-ip",
                         Address(), "-port", "445", share_, ShareDirectory()},
                        {}, log);
  if (server_ < 0) {
    error = "cannot start impacket's smbserver";
    return false;
  }
  // A dead child also ends the wait, so a script that fails at once does not cost the full 15
  // seconds. True can therefore mean either outcome, and the check below asks again whether the
  // child is alive.
  const bool accepting =
      WaitUntil([&] { return !IsChildRunning(server_) || CanConnect(Address(), 445, 200ms); }, 15s);
  if (!accepting || !IsChildRunning(server_)) {
    error = "impacket's smbserver did not accept connections on " + Address() + ": " + ReadWholeFile(log);
    Stop();
    return false;
  }
  return true;
}

void ImpacketServer::Stop() {
  if (server_ > 0) {
    StopProcess(server_, ProcessRelation::ChildGroupLeader, 5s);
    // Makes a second Stop, such as the destructor's after a failed Start, do nothing.
    server_ = -1;
  }
}

}  // namespace smbtest
