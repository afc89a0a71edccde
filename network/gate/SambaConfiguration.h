// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <vector>

// The few settings of the Samba client configuration that the backend's own name lookup must
// follow, read from the file that libsmbclient reads: $HOME/.smb/smb.conf when it exists, else
// /etc/samba/smb.conf. Only the [global] section, without includes; the library itself reads the
// whole file.
namespace platform::gate {

struct SambaClientSettings {
  // "lmhosts", "wins", "host", "bcast" in the configured order (Samba's default when unset).
  std::vector<std::string> nameResolveOrder{"lmhosts", "wins", "host", "bcast"};
  bool netbiosDisabled = false;
  // WINS is asked only when a server is named.
  bool winsServerConfigured = false;
  std::string workgroup = "WORKGROUP";
  // Where Debian's Samba looks; the path is built into the library, not configured.
  std::string lmhostsFile = "/etc/samba/lmhosts";
};

SambaClientSettings ParseSambaClientSettings(const std::string& text);
SambaClientSettings ReadSambaClientSettings();

// The first address that an lmhosts text gives the name (ASCII case ignored), or empty.
std::string FindInLmhosts(const std::string& text, const std::string& name);

}  // namespace platform::gate
