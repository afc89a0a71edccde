// SPDX-License-Identifier: GPL-3.0-or-later
#include "harness/PrivateBus.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "support/TempDir.h"

namespace smbtest {
namespace {

using namespace std::chrono_literals;

// Runs a dbus-daemon on a configuration it generates and keeps a list of the processes that depend
// on that bus, so that all of them can be stopped together. Start launches the daemon and
// publishes the address once a call succeeds; the environment helpers, StartChild and AdoptOwnerOf
// need that address. A process enters the list either as a child, stopped with its whole group, or
// as an adopted name owner, signalled by PID. Stop empties the list before it ends the daemon, and
// the destructor calls it too.
constexpr auto kReadyBound = 15s;
constexpr auto kCallBound = 15s;
constexpr auto kStopBound = 5s;

}  // namespace

PrivateBus::PrivateBus(BusKind kind, std::string directory, ProcessStarter starter)
    : kind_(kind), directory_(std::move(directory)), starter_(std::move(starter)) {
  // StartChild falls back on this member as well, so it must not stay empty.
  if (!starter_) starter_ = SpawnDaemon;
}

PrivateBus::~PrivateBus() { Stop(); }

// No service directories: nothing is activated on this bus, so a test decides what runs on it.
// A session bus lets every connection watch the others (a test may follow what a service is
// asked); a system bus needs every message type allowed, since its default policy denies them.
std::vector<std::string> PrivateBus::ConfigurationLines() const {
  std::vector<std::string> lines{
      "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
      "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">",
      "<busconfig>",
      kind_ == BusKind::Session ? "  <type>session</type>" : "  <type>system</type>",
      "  <listen>unix:path=" + directory_ + "/bus</listen>",
      "  <auth>EXTERNAL</auth>",
      "  <policy context=\"default\">"};
  if (kind_ == BusKind::Session) {
    lines.insert(lines.end(), {"    <allow send_destination=\"*\" eavesdrop=\"true\"/>",
                               "    <allow eavesdrop=\"true\"/>", "    <allow own=\"*\"/>"});
  } else {
    lines.insert(lines.end(), {"    <allow user=\"*\"/>", "    <allow own=\"*\"/>"});
    for (const char* direction : {"send_type", "receive_type"})
      for (const char* type : {"method_call", "signal", "method_return", "error"})
        lines.push_back(std::string("    <allow ") + direction + "=\"" + type + "\"/>");
  }
  lines.insert(lines.end(), {"  </policy>", "</busconfig>"});
  return lines;
}

bool PrivateBus::Start(std::string& error) {
  const std::string configuration = directory_ + "/bus.conf";
  const std::string log = directory_ + "/bus.log";
  std::ofstream file(configuration);
  for (const std::string& line : ConfigurationLines()) file << line << '\n';
  // Closing flushes the stream; the daemon could otherwise read a partial configuration.
  file.close();
  // With --nofork the daemon stays the process that was launched, so daemon_ is the PID that Stop
  // has to signal and reap.
  daemon_ = starter_({"/usr/bin/dbus-daemon", "--config-file=" + configuration, "--nofork", "--nopidfile"}, {},
                     log);
  const std::string candidate = "unix:path=" + directory_ + "/bus";
  // The socket appears before the daemon serves it; a call to the bus itself proves it does.
  const auto answers = [&] {
    if (::access((directory_ + "/bus").c_str(), F_OK) != 0) return false;
    return RunCommand({"dbus-send", "--bus=" + candidate, "--print-reply", "--dest=org.freedesktop.DBus",
                       "/org/freedesktop/DBus", "org.freedesktop.DBus.GetId"},
                      kCallBound)
               .exitCode == 0;
  };
  // A failed launch skips the wait. The last dbus-send may begin just before kReadyBound ends and
  // then run for kCallBound, so this can take nearly 30 s. On failure daemon_ is kept, and Stop
  // ends it.
  if (daemon_ < 0 || !WaitUntil(answers, kReadyBound)) {
    error = "dbus-daemon did not start: " + ReadWholeFile(log);
    return false;
  }
  address_ = candidate;
  return true;
}

std::string PrivateBus::AddressVariable() const {
  return std::string(kind_ == BusKind::Session ? "DBUS_SESSION_BUS_ADDRESS=" : "DBUS_SYSTEM_BUS_ADDRESS=") +
         address_;
}

std::vector<std::string> PrivateBus::WithAddress(std::vector<std::string> environment) const {
  // SpawnDaemon drops an inherited variable that is given again here, so its child does not reach
  // the bus of the surrounding session.
  environment.push_back(AddressVariable());
  return environment;
}

pid_t PrivateBus::StartChild(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                             const std::string& logPath, const ProcessStarter& starter) {
  const pid_t pid = (starter ? starter : starter_)(argv, WithAddress(environment), logPath);
  // A failed start is returned but not recorded. StopProcess will signal the group -pid, so a
  // starter has to make the child lead its own group.
  if (pid > 0) children_.push_back({pid, ProcessRelation::ChildGroupLeader, {}});
  return pid;
}

CommandResult PrivateBus::CallBus(const std::vector<std::string>& call) const {
  std::vector<std::string> argv{"dbus-send", "--bus=" + address_, "--print-reply=literal",
                                "--dest=org.freedesktop.DBus", "/"};
  argv.insert(argv.end(), call.begin(), call.end());
  return RunCommand(argv, kCallBound);
}

pid_t PrivateBus::AdoptOwnerOf(const std::string& busName, const std::string& commandMention,
                               std::chrono::milliseconds bound) {
  pid_t owner = -1;
  const auto owned = [&] {
    const CommandResult asked =
        CallBus({"org.freedesktop.DBus.GetConnectionUnixProcessID", "string:" + busName});
    if (asked.exitCode != 0) return false;
    // The answer reads "   uint32 PID".
    std::string text = asked.output;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    const size_t number = text.find_last_of(' ');
    // For "   uint32 4711" the last space is at index 9, so the number is read from index 10 and
    // owner becomes 4711. Text without a number gives 0, and the polling goes on.
    owner = static_cast<pid_t>(std::atol(text.c_str() + (number == std::string::npos ? 0 : number + 1)));
    return owner > 0;
  };
  // An owner whose command line lacks the mention is not recorded, so Stop will leave it running.
  if (!WaitUntil(owned, bound) || !CommandLineMentions(owner, commandMention)) return -1;
  children_.push_back({owner, ProcessRelation::Unrelated, commandMention});
  return owner;
}

void PrivateBus::StopChild(pid_t pid) {
  const auto child = std::find_if(children_.begin(), children_.end(), [&](const Child& c) { return c.pid == pid; });
  if (child == children_.end()) return;
  // A process that is not ours may have ended and its number gone to another: it is signalled
  // only while its command line still says what it is.
  if (child->relation == ProcessRelation::ChildGroupLeader || CommandLineMentions(child->pid, child->mention))
    StopProcess(child->pid, child->relation, kStopBound);
  // Erased even when the process was not signalled: the loop in Stop ends only because each call
  // shortens the list.
  children_.erase(child);
}

// Children go newest first, while the bus still runs. A repeated call finds no children and
// daemon_ at -1, and signals nothing.
void PrivateBus::Stop() {
  while (!children_.empty()) StopChild(children_.back().pid);
  if (daemon_ > 0) StopProcess(daemon_, ProcessRelation::ChildGroupLeader, kStopBound);
  daemon_ = -1;
  address_.clear();
}

}  // namespace smbtest
