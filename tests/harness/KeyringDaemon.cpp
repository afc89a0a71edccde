// SPDX-License-Identifier: GPL-3.0-or-later
#include "harness/KeyringDaemon.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "harness/SmbProcess.h"

namespace smbtest {
namespace {

using namespace std::chrono_literals;

// Drives a private Secret Service for tests by running command-line tools against a session bus of
// its own. Start brings up the bus, then the keyring daemon, and only then points this process's
// DBUS_SESSION_BUS_ADDRESS at it; Stop undoes that in reverse. The store, search, clear and lock
// calls run a tool with the variables from Environment, so they depend on a bus that is already
// up.
constexpr auto kCommandBound = 15s;
constexpr const char* kLoginCollection = "/org/freedesktop/secrets/collection/login";

// secret-tool search --all prints, for each item, "[path]", then "label = ", "secret = ",
// "created = ", "modified = ", "schema = " and "attribute.NAME = VALUE" lines.
std::vector<StoredSecret> ParseSearch(const std::string& output) {
  std::vector<StoredSecret> entries;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.front() == '[') {
      entries.emplace_back();
      continue;
    }
    const size_t equals = line.find(" = ");
    // Drops whatever comes before the first item header, since there is no entry to attach it to,
    // and lines that are not pairs.
    if (entries.empty() || equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    // Splits at the first separator only, so "secret = a = b" yields the key "secret" and the
    // value "a = b". Further down, "attribute.server" loses its ten-character prefix and is stored
    // as "server".
    const std::string value = line.substr(equals + 3);
    StoredSecret& entry = entries.back();
    if (key == "secret")
      entry.secret = value;
    else if (key == "label")
      entry.label = value;
    else if (key == "schema")
      entry.attributes["xdg:schema"] = value;
    else if (key.rfind("attribute.", 0) == 0)
      entry.attributes[key.substr(10)] = value;
  }
  return entries;
}

}  // namespace

KeyringDaemon::~KeyringDaemon() { Stop(); }

KeyringDaemon::KeyringDaemon() : bus_(BusKind::Session, directory_.Path()) {}

std::vector<std::string> KeyringDaemon::Environment() const {
  // A private HOME and runtime directory keep the daemon's keyring files and sockets out of the
  // user's own.
  return bus_.WithAddress({"HOME=" + directory_ / "home", "XDG_RUNTIME_DIR=" + directory_ / "run"});
}

bool KeyringDaemon::Start(std::string& error) {
  directory_.MakeDirectory("home");
  directory_.MakeDirectory("run");
  ::chmod((directory_ / "run").c_str(), 0700);
  // Returning here leaves exported_ false, so a Stop after a failed start does not touch the
  // caller's environment.
  if (!bus_.Start(error) || !StartService(error)) return false;
  const char* previous = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // Kept apart from the value because an unset variable and an empty one are restored differently.
  hadAddress_ = previous != nullptr;
  if (hadAddress_) previousAddress_ = previous;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_.Address().c_str(), 1);
  exported_ = true;
  return true;
}

bool KeyringDaemon::StartService(std::string& error) {
  // The password goes in on standard input, which --unlock reads, and so stays out of the argument
  // list.
  const CommandResult started =
      RunCommand({"gnome-keyring-daemon", "--unlock", "--components=secrets"}, kCommandBound,
                 Environment(), kKeyringUnlockPassword);
  if (started.exitCode != 0) {
    error = "gnome-keyring-daemon did not start: " + started.output;
    return false;
  }
  // It daemonises itself; the bus knows which process owns the service.
  keyring_ = bus_.AdoptOwnerOf("org.freedesktop.secrets", "gnome-keyring-daemon", 10s);
  if (keyring_ < 0) {
    error = "no Secret Service appeared on the test bus";
    return false;
  }
  return true;
}

void KeyringDaemon::StopService() {
  if (keyring_ > 0) bus_.StopChild(keyring_);
  keyring_ = -1;
}

void KeyringDaemon::Stop() {
  // The daemon is a client of the bus, so it goes first, while the bus that adopted it is still
  // there.
  StopService();
  bus_.Stop();
  if (exported_) {
    if (hadAddress_)
      ::setenv("DBUS_SESSION_BUS_ADDRESS", previousAddress_.c_str(), 1);
    else
      ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  exported_ = false;
}

bool KeyringDaemon::StoreNetworkPassword(const KeyringAttributes& attributes, const std::string& password,
                                         std::string& error) {
  std::vector<std::string> argv{"secret-tool", "store", "--label=Tollvane test entry", "xdg:schema",
                                "org.gnome.keyring.NetworkPassword"};
  for (const auto& [name, value] : attributes) {
    argv.push_back(name);
    argv.push_back(value);
  }
  // secret-tool reads the secret from standard input; argv holds only the label and the attribute
  // pairs.
  const CommandResult stored = RunCommand(argv, kCommandBound, Environment(), password);
  if (stored.exitCode != 0) error = "secret-tool store failed: " + stored.output;
  return stored.exitCode == 0;
}

std::vector<StoredSecret> KeyringDaemon::SmbEntries() {
  // The exit code is not looked at: output without an item header simply gives an empty list.
  return ParseSearch(
      RunCommand({"secret-tool", "search", "--all", "protocol", "smb"}, kCommandBound, Environment()).output);
}

void KeyringDaemon::ClearSmbEntries() {
  RunCommand({"secret-tool", "clear", "protocol", "smb"}, kCommandBound, Environment());
}

bool KeyringDaemon::Lock(std::string& error) {
  // Lock takes an array of object paths, written as GVariant text:
  // ['/org/freedesktop/secrets/collection/login'].
  const CommandResult locked = RunCommand(
      {"gdbus", "call", "--session", "--dest", "org.freedesktop.secrets", "--object-path",
       "/org/freedesktop/secrets", "--method", "org.freedesktop.Secret.Service.Lock",
       std::string("['") + kLoginCollection + "']"},
      kCommandBound, Environment());
  if (locked.exitCode != 0) error = "the keyring did not lock: " + locked.output;
  return locked.exitCode == 0;
}

bool KeyringDaemon::Restart(std::string& error) {
  // Only the daemon is replaced. The bus stays up, so its address and the exported variable remain
  // valid.
  StopService();
  return StartService(error);
}

KeyringDaemon* SharedKeyring(std::string& error) {
  static std::string startError;
  // The initialiser runs once per program. A failed start is not tried again: startError keeps the
  // reason and later calls report it. The reset destroys the object, which stops whatever had
  // already started.
  static std::unique_ptr<KeyringDaemon> shared = [] {
    auto daemon = std::make_unique<KeyringDaemon>();
    if (!daemon->Start(startError)) daemon.reset();
    return daemon;
  }();
  if (!shared) error = startError;
  return shared.get();
}

}  // namespace smbtest
