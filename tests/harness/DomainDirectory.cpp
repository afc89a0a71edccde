// SPDX-License-Identifier: GPL-3.0-or-later
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "harness/DomainLab.h"

// What the directory tests add to the domain: published shared folders, and WS-Discovery on the
// servers (Active Directory servers have it off; a desktop of the domain may still meet it).
namespace smbtest {

using namespace std::chrono_literals;

bool DomainLab::PublishVolume(const std::string& name, const std::string& uncName, std::string& error) const {
  const std::string ldif = "dn: CN=" + name + ",CN=Computers,DC=ad,DC=example\nobjectClass: volume\nuNCName: " +
                           uncName + "\n";
  const CommandResult added = RunCommand({"ldbadd", "-H", directory_ / "dc/private/sam.ldb"}, 30s, {}, ldif);
  if (added.exitCode == 0) return true;
  error = "ldbadd failed: " + added.output;
  return false;
}

pid_t DomainLab::StartAnnouncer(bool onDc, std::string& error) const {
  const std::string& space = onDc ? dcNamespace_ : memberNamespace_;
  const std::string name = onDc ? kDcShortName : kMemberShortName;
  char uuid[40];
  std::snprintf(uuid, sizeof uuid, "5d2c0e55-%04x-4000-8000-00000000000%d", static_cast<unsigned>(getpid() & 0xFFFF),
                onDc ? 1 : 2);
  const pid_t wsdd = LaunchInNamespace(space,
                                       {"/usr/bin/python3", "/usr/sbin/wsdd", "-i", "eth0", "-n", name, "-d",
                                        kNetbiosDomain, "-U", uuid},
                                       directory_ / ("wsdd-" + name + ".log"), {});
  // Ready once it has joined the multicast group on IPv4 (239.255.255.250, as /proc writes it),
  // which comes after its sockets: a probe sent before would go unheard there.
  const auto joined = [&] {
    return ReadWholeFile("/proc/" + std::to_string(wsdd) + "/net/igmp").find("FAFFFFEF") != std::string::npos;
  };
  for (int round = 0; wsdd > 0 && round < 500; ++round) {
    if (Listens(wsdd, 5357) && HasSocket(wsdd, "udp", 3702, "07") && joined()) return wsdd;
    std::this_thread::sleep_for(20ms);
  }
  error = "wsdd did not start on " + name + ": " + ReadWholeFile(directory_ / ("wsdd-" + name + ".log"));
  StopAnnouncer(wsdd);
  return -1;
}

void DomainLab::StopAnnouncer(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int round = 0; round < 150; ++round) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(20ms);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace smbtest
