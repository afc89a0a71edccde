// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <vector>

#include "harness/SmbServer.h"

// What every test smbd needs below its own directory, whether it runs on a loopback address or
// in a namespace: accounts through nss_wrapper, and a configuration that reads and writes
// nothing outside that directory.
namespace smbtest {

// passwd and group for nss_wrapper: root, the guest account nobody, and alice with her home
// in base/home.
void WriteSambaAccounts(const std::string& base);
std::vector<std::string> NssWrapperEnvironment(const std::string& base);

// [global] lines that keep smbd's state below base and turn off what a test never uses
// (printers, user shares); guests map to nobody.
std::string SambaGlobalsBelow(const std::string& base);

std::string ShareSection(const ShareDefinition& share, const std::string& directory);

// Stops the daemon a pid file names, if it still runs on the given smb.conf: a stale pid file
// may name an unrelated process by now.
void StopSambaHelper(const std::string& pidFile, const std::string& conf);

}  // namespace smbtest
