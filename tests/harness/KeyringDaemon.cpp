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

constexpr auto kCommandBound = 15s;
constexpr const char* kLoginCollection = "/org/freedesktop/secrets/collection/login";

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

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
    if (entries.empty() || equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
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

std::vector<std::string> KeyringDaemon::Environment() const {
  return {"HOME=" + directory_ / "home", "XDG_RUNTIME_DIR=" + directory_ / "run",
          "DBUS_SESSION_BUS_ADDRESS=" + address_};
}

bool KeyringDaemon::Start(std::string& error) {
  directory_.MakeDirectory("home");
  directory_.MakeDirectory("run");
  ::chmod((directory_ / "run").c_str(), 0700);
  const std::string socket = directory_ / "bus";
  // No service directories: nothing is activated on this bus, so a test decides what runs on it.
  std::ofstream(directory_ / "bus.conf")
      << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
      << "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig>\n"
      << "  <type>session</type>\n  <listen>unix:path=" << socket << "</listen>\n"
      << "  <auth>EXTERNAL</auth>\n  <policy context=\"default\">\n"
      << "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n    <allow eavesdrop=\"true\"/>\n"
      << "    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n";
  bus_ = SpawnDaemon({"dbus-daemon", "--config-file=" + directory_ / "bus.conf", "--nofork", "--nopidfile"},
                     {}, directory_ / "bus.log");
  if (bus_ < 0 || !WaitUntil([&] { return ::access(socket.c_str(), F_OK) == 0; }, 10s)) {
    error = "dbus-daemon did not start: " + ReadWholeFile(directory_ / "bus.log");
    return false;
  }
  address_ = "unix:path=" + socket;
  if (!StartService(error)) return false;
  const char* previous = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  hadAddress_ = previous != nullptr;
  if (hadAddress_) previousAddress_ = previous;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  return true;
}

bool KeyringDaemon::StartService(std::string& error) {
  const CommandResult started =
      RunCommand({"gnome-keyring-daemon", "--unlock", "--components=secrets"}, kCommandBound,
                 Environment(), kKeyringUnlockPassword);
  if (started.exitCode != 0) {
    error = "gnome-keyring-daemon did not start: " + started.output;
    return false;
  }
  // It daemonises itself; the bus knows which process owns the service.
  const auto owner = [&] {
    const CommandResult asked = RunCommand(
        {"dbus-send", "--print-reply=literal", "--dest=org.freedesktop.DBus", "/",
         "org.freedesktop.DBus.GetConnectionUnixProcessID", "string:org.freedesktop.secrets"},
        kCommandBound, Environment());
    const std::string text = Trimmed(asked.output);
    const size_t number = text.find_last_of(' ');
    if (asked.exitCode != 0) return false;
    keyring_ = static_cast<pid_t>(std::atol(text.c_str() + (number == std::string::npos ? 0 : number + 1)));
    return keyring_ > 0;
  };
  if (!WaitUntil(owner, 10s)) {
    error = "no Secret Service appeared on the test bus";
    return false;
  }
  return true;
}

void KeyringDaemon::StopService() {
  if (keyring_ > 0 && CommandLineMentions(keyring_, "gnome-keyring-daemon"))
    StopProcess(keyring_, ProcessRelation::Unrelated, 5s);
  keyring_ = -1;
}

void KeyringDaemon::Stop() {
  StopService();
  if (bus_ > 0) StopProcess(bus_, ProcessRelation::ChildGroupLeader, 5s);
  bus_ = -1;
  if (!address_.empty()) {
    if (hadAddress_)
      ::setenv("DBUS_SESSION_BUS_ADDRESS", previousAddress_.c_str(), 1);
    else
      ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  address_.clear();
}

bool KeyringDaemon::StoreNetworkPassword(const KeyringAttributes& attributes, const std::string& password,
                                         std::string& error) {
  std::vector<std::string> argv{"secret-tool", "store", "--label=Tollvane test entry", "xdg:schema",
                                "org.gnome.keyring.NetworkPassword"};
  for (const auto& [name, value] : attributes) {
    argv.push_back(name);
    argv.push_back(value);
  }
  const CommandResult stored = RunCommand(argv, kCommandBound, Environment(), password);
  if (stored.exitCode != 0) error = "secret-tool store failed: " + stored.output;
  return stored.exitCode == 0;
}

std::vector<StoredSecret> KeyringDaemon::SmbEntries() {
  return ParseSearch(
      RunCommand({"secret-tool", "search", "--all", "protocol", "smb"}, kCommandBound, Environment()).output);
}

void KeyringDaemon::ClearSmbEntries() {
  RunCommand({"secret-tool", "clear", "protocol", "smb"}, kCommandBound, Environment());
}

bool KeyringDaemon::Lock(std::string& error) {
  const CommandResult locked = RunCommand(
      {"gdbus", "call", "--session", "--dest", "org.freedesktop.secrets", "--object-path",
       "/org/freedesktop/secrets", "--method", "org.freedesktop.Secret.Service.Lock",
       std::string("['") + kLoginCollection + "']"},
      kCommandBound, Environment());
  if (locked.exitCode != 0) error = "the keyring did not lock: " + locked.output;
  return locked.exitCode == 0;
}

bool KeyringDaemon::Restart(std::string& error) {
  StopService();
  return StartService(error);
}

KeyringDaemon* SharedKeyring(std::string& error) {
  static std::string startError;
  static std::unique_ptr<KeyringDaemon> shared = [] {
    auto daemon = std::make_unique<KeyringDaemon>();
    if (!daemon->Start(startError)) daemon.reset();
    return daemon;
  }();
  if (!shared) error = startError;
  return shared.get();
}

}  // namespace smbtest
