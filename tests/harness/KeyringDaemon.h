// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "harness/PrivateBus.h"
#include "support/TempDir.h"

// A desktop keyring for tests: a private session bus (no service activation, so nothing else
// starts on it) and gnome-keyring-daemon's Secret Service on it, unlocked, its files in a
// temporary directory. Entries are stored and read with secret-tool, as a file manager stores
// them. While it runs, this process's DBUS_SESSION_BUS_ADDRESS names its bus. GLib keeps one
// session bus connection per process, so a test program has one keyring: SharedKeyring().
namespace smbtest {

using KeyringAttributes = std::map<std::string, std::string>;

struct StoredSecret {
  KeyringAttributes attributes;  // with "xdg:schema" when the entry names its schema
  std::string secret;
  std::string label;
};

class KeyringDaemon {
 public:
  KeyringDaemon();
  ~KeyringDaemon();
  KeyringDaemon(const KeyringDaemon&) = delete;
  KeyringDaemon& operator=(const KeyringDaemon&) = delete;

  bool Start(std::string& error);
  void Stop();

  const std::string& BusAddress() const { return bus_.Address(); }
  // gnome-keyring-daemon's PID, for tests that read what the daemon was given.
  pid_t ServicePid() const { return keyring_; }

  // An SMB password under the network password schema, as file managers save it.
  bool StoreNetworkPassword(const KeyringAttributes& attributes, const std::string& password,
                            std::string& error);
  // Every entry with protocol smb.
  std::vector<StoredSecret> SmbEntries();
  // Removes every entry with protocol smb.
  void ClearSmbEntries();
  // Locks the login collection, as a screen lock does.
  bool Lock(std::string& error);
  // A new daemon on the same bus, the login collection unlocked again (a running daemon cannot
  // be unlocked without a prompter).
  bool Restart(std::string& error);

 private:
  std::vector<std::string> Environment() const;
  bool StartService(std::string& error);
  void StopService();

  TempDir directory_;
  PrivateBus bus_;
  pid_t keyring_ = -1;
  bool exported_ = false;
  std::string previousAddress_;
  bool hadAddress_ = false;
};

// The keyring of this test program, started on first use and stopped when the program ends;
// null, with the reason, when it cannot be started.
KeyringDaemon* SharedKeyring(std::string& error);

// The password the shared keyring is unlocked with.
constexpr const char* kKeyringUnlockPassword = "keyring-unlock-secret";

}  // namespace smbtest
