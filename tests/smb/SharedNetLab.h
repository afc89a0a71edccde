// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <vector>

#include "smb/NetLabTree.h"
#include "harness/NetLab.h"

// The namespace network of this test program, built once on first use (the browse list takes
// about 25 seconds to fill) and removed when the program ends. Workgroup TOLLNET: ALPHA and BETA
// serve shares (ALPHA a print queue too), DELTA was announced and has gone silent since, GAMMA is
// dead (nothing listens),
// EPSILON has always been silent. Null, with the reason, when it cannot be built.
namespace smbtest {

NetLab* SharedNetLab(std::string& error);

// Runs one NetLabClient test of this program inside the client's namespace, under the command
// that prefix names when it names one (a tracer).
CommandResult RunClientTest(const NetLab& lab, const std::string& test,
                            std::vector<std::string> environment, std::vector<std::string> prefix = {});

// The whole tree as the real backend reads it inside the client's namespace.
bool DumpTreeInClient(const NetLab& lab, std::vector<TreeLine>& lines, std::string& error);

// The lines for one remote name, in the order met.
std::vector<TreeLine> LinesFor(const std::vector<TreeLine>& lines, const std::string& remoteName);

}  // namespace smbtest
