// SPDX-License-Identifier: GPL-3.0-or-later
#include "harness/SmbServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "harness/SambaFiles.h"
#include "harness/SmbProcess.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace smbtest {
namespace {

std::atomic<int> tableCounter{0};

}  // namespace

bool CanConnect(const std::string& address, int port, std::chrono::milliseconds bound) {
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(static_cast<uint16_t>(port));
  if (::inet_pton(AF_INET, address.c_str(), &target.sin_addr) != 1) return false;
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (socket < 0) return false;
  bool connected = false;
  if (::connect(socket, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0) {
    connected = true;
  } else if (errno == EINPROGRESS) {
    pollfd waiting{socket, POLLOUT, 0};
    if (::poll(&waiting, 1, static_cast<int>(bound.count())) == 1) {
      int error = 0;
      socklen_t length = sizeof error;
      connected = ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
  }
  ::close(socket);
  return connected;
}

LoopbackAddress::LoopbackAddress() {
  // Adding an address that exists already fails, which makes the add itself the claim.
  for (int host = 2; host < 255 && address_.empty(); ++host) {
    const std::string candidate = "127.0.0." + std::to_string(host);
    if (RunCommand({"ip", "addr", "add", candidate + "/32", "dev", "lo"}, 5s).exitCode == 0)
      address_ = candidate;
  }
}

LoopbackAddress::~LoopbackAddress() {
  if (!address_.empty()) RunCommand({"ip", "addr", "del", address_ + "/32", "dev", "lo"}, 5s);
}

SilentAddress::SilentAddress() {
  if (address_.Address().empty()) return;
  const std::string name = "tollvane_silent_" + std::to_string(::getpid()) + "_" +
                           std::to_string(tableCounter.fetch_add(1));
  const std::string rules = "table inet " + name +
                            " {\n  chain input {\n    type filter hook input priority -10;\n"
                            "    policy accept;\n    ip daddr " +
                            address_.Address() + " drop\n  }\n}\n";
  if (RunCommand({"nft", "-f", "-"}, 5s, {}, rules).exitCode == 0) table_ = name;
}

SilentAddress::~SilentAddress() {
  if (!table_.empty()) RunCommand({"nft", "delete", "table", "inet", table_}, 5s);
}

SilentListener::SilentListener() {
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(445);
  if (Address().empty() || ::inet_pton(AF_INET, Address().c_str(), &local.sin_addr) != 1) return;
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) return;
  const int reuse = 1;
  ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  if (::bind(socket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::listen(socket, 16) != 0) {
    ::close(socket);
    return;
  }
  socket_ = socket;
}

SilentListener::~SilentListener() {
  if (socket_ >= 0) ::close(socket_);
}

void WriteFile(const std::string& path, const std::string& content) {
  fs::create_directories(fs::path(path).parent_path());
  WriteWholeFile(path, content);
}

void MakeDirectories(const std::string& path) { fs::create_directories(path); }

SmbServer::SmbServer(std::vector<ShareDefinition> shares) : shares_(std::move(shares)) {}

SmbServer::~SmbServer() { Stop(); }

std::string SmbServer::ShareDirectory(const std::string& share) const {
  return directory_ / ("shares/" + share);
}

std::string SmbServer::Unc(const std::string& share) const {
  return "\\\\" + Address() + "\\" + share;
}

size_t SmbServer::RefusedLogins(const std::string& user) const {
  std::istringstream log(ReadWholeFile(directory_.Path() + "/log/smbd.out"));
  size_t refused = 0;
  for (std::string line; std::getline(log, line);)
    if (line.find("Auth: ") != std::string::npos && line.find("\\[" + user + "]") != std::string::npos &&
        line.find("status [NT_STATUS_") != std::string::npos &&
        line.find("status [NT_STATUS_OK]") == std::string::npos)
      ++refused;
  return refused;
}

void SmbServer::WriteConfiguration() {
  const std::string& base = directory_.Path();
  for (const char* sub : {"run", "lock", "state", "cache", "private", "ncalrpc", "log", "home",
                          "client", "bind-dns"})
    fs::create_directories(base + "/" + sub);
  // The guest is "nobody": it must be able to walk from the temporary directory to the files.
  fs::permissions(base, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  for (const ShareDefinition& share : shares_) fs::create_directories(ShareDirectory(share.name));

  WriteSambaAccounts(base);

  std::string conf =
      "[global]\n"
      "  netbios name = TOLLVANETEST\n"
      "  workgroup = TOLLVANE\n"
      "  server role = standalone server\n"
      "  interfaces = " + Address() + "\n"
      "  bind interfaces only = yes\n"
      "  smb ports = 445\n"
      "  disable netbios = yes\n" +
      SambaGlobalsBelow(base);
  for (const ShareDefinition& share : shares_) conf += ShareSection(share, ShareDirectory(share.name));
  WriteWholeFile(base + "/smb.conf", conf);
  WriteWholeFile(base + "/client.conf",
                 "[global]\n  name resolve order = lmhosts\n  lock directory = " + base +
                     "/client\n  cache directory = " + base + "/client\n  state directory = " +
                     base + "/client\n  private dir = " + base + "/client\n");
}

bool SmbServer::Start(std::string& error) {
  if (Address().empty()) {
    error = "no free loopback address";
    return false;
  }
  WriteConfiguration();
  const std::string& base = directory_.Path();
  const std::string conf = base + "/smb.conf";
  const std::vector<std::string> nssWrapper = NssWrapperEnvironment(base);
  const std::string password = std::string(kAlicePassword) + "\n" + kAlicePassword + "\n";
  const CommandResult added =
      RunCommand({"smbpasswd", "-c", conf, "-s", "-a", "alice"}, 15s, nssWrapper, password);
  if (added.exitCode != 0) {
    error = "smbpasswd failed: " + added.output;
    return false;
  }
  smbd_ = SpawnDaemon({"smbd", "-F", "--no-process-group", "--debug-stdout", "-l", base + "/log",
                       "-s", conf},
                      nssWrapper, base + "/log/smbd.out");
  if (smbd_ < 0) {
    error = "cannot start smbd";
    return false;
  }
  const bool accepting = WaitUntil(
      [&] { return !IsChildRunning(smbd_) || CanConnect(Address(), 445, 200ms); }, 15s);
  if (!accepting || !IsChildRunning(smbd_)) {
    error = "smbd did not accept connections on " + Address() + ": " +
            ReadWholeFile(base + "/log/smbd.out");
    Stop();
    return false;
  }
  // The first listing starts samba-dcerpcd, which costs a few hundred milliseconds once.
  const CommandResult listing =
      RunCommand({"smbclient", "-s", base + "/client.conf", "-N", "-L", "//" + Address()}, 20s);
  if (listing.exitCode != 0) {
    error = "warm-up listing failed: " + listing.output;
    Stop();
    return false;
  }
  return true;
}

void SmbServer::Stop() {
  if (smbd_ > 0) {
    StopProcess(smbd_, ProcessRelation::ChildGroupLeader, 5s);
    smbd_ = -1;
  }
  std::error_code ignored;
  const fs::path run = directory_.Path() + "/run";
  if (!fs::exists(run, ignored)) return;
  for (const auto& entry : fs::directory_iterator(run, ignored))
    if (entry.path().extension() == ".pid" && entry.path().stem() != "smbd")
      StopSambaHelper(entry.path().string(), directory_.Path() + "/smb.conf");
}

SmbClientHome::SmbClientHome(const std::string& globalLines) {
  const std::string& base = directory_.Path();
  directory_.Write(".smb/smb.conf",
                   "[global]\n" + globalLines + "  lock directory = " + base +
                       "/lock\n  cache directory = " + base + "/cache\n  state directory = " +
                       base + "/state\n  private dir = " + base + "/private\n  log level = 0\n");
  for (const char* sub : {"lock", "cache", "state", "private"}) directory_.MakeDirectory(sub);
  if (const char* home = std::getenv("HOME")) {
    hadHome_ = true;
    previousHome_ = home;
  }
  ::setenv("HOME", base.c_str(), 1);
}

SmbClientHome::~SmbClientHome() {
  if (hadHome_)
    ::setenv("HOME", previousHome_.c_str(), 1);
  else
    ::unsetenv("HOME");
}

}  // namespace smbtest
