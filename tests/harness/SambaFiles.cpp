// SPDX-License-Identifier: GPL-3.0-or-later
#include "harness/SambaFiles.h"

#include <chrono>
#include <cstdlib>

#include "harness/SmbProcess.h"
#include "support/TempDir.h"

using namespace std::chrono_literals;

namespace smbtest {

// Produces the text files, environment entries and configuration fragments for an smbd whose state
// lies below one base directory, and stops a daemon through its pid file. The accounts written
// here are the ones the other parts refer to: nobody as the guest account, alice as the user of
// restricted shares. The same base has to be passed throughout, or the paths no longer match.
void WriteSambaAccounts(const std::string& base) {
  WriteWholeFile(base + "/passwd",
                 "root:x:0:0:root:/root:/bin/false\n"
                 "nobody:x:65534:65534:nobody:/nonexistent:/bin/false\n"
                 "alice:x:60001:60001:alice:" + base + "/home:/bin/false\n");
  WriteWholeFile(base + "/group", "root:x:0:\nnogroup:x:65534:\nalice:x:60001:\n");
}

std::vector<std::string> NssWrapperEnvironment(const std::string& base) {
  return {"LD_PRELOAD=libnss_wrapper.so", "NSS_WRAPPER_PASSWD=" + base + "/passwd",
          "NSS_WRAPPER_GROUP=" + base + "/group"};
}

std::string SambaGlobalsBelow(const std::string& base) {
  return "  pid directory = " + base + "/run\n"
         "  lock directory = " + base + "/lock\n"
         "  state directory = " + base + "/state\n"
         "  cache directory = " + base + "/cache\n"
         "  private dir = " + base + "/private\n"
         "  ncalrpc dir = " + base + "/ncalrpc\n"
         "  binddns dir = " + base + "/bind-dns\n"
         "  passdb backend = tdbsam:" + base + "/private/passdb.tdb\n"
         "  load printers = no\n"
         "  printing = bsd\n"
         "  printcap name = /dev/null\n"
         "  disable spoolss = yes\n"
         "  usershare max shares = 0\n"
         "  map to guest = Bad User\n"
         "  guest account = nobody\n"
         // Refused logins, which tests count: every one is a strike against the account.
         "  log level = 1 auth_audit:2\n";
}

std::string ShareSection(const ShareDefinition& share, const std::string& directory) {
  return "[" + share.name + "]\n  path = " + directory + "\n" +
         (share.printer ? "  printable = yes\n" : "  read only = yes\n") +
         (share.access == ShareAccess::Guest ? "  guest ok = yes\n" : "  valid users = alice\n");
}

void StopSambaHelper(const std::string& pidFile, const std::string& conf) {
  const pid_t pid = static_cast<pid_t>(std::atol(ReadWholeFile(pidFile).c_str()));
  // Text without a number parses as 0, which the test for a PID above 1 rejects along with init.
  // The daemon must have been started with conf on its command line, since that is what identifies
  // it.
  if (pid > 1 && CommandLineMentions(pid, conf)) StopProcess(pid, ProcessRelation::Unrelated, 5s);
}

}  // namespace smbtest
