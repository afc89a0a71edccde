// SPDX-License-Identifier: GPL-3.0-or-later
// A network helper for tests without Samba: it speaks the helper protocol over the socket it is
// given, serves the simulated network named by TOLLVANE_FAKE_HELPER_NETWORK, and misbehaves on
// request, so that the program's side can be shown each fault. A file lookup whose path holds
// one of these components does so:
//   \crash\        the helper dies by SIGSEGV in the middle of the call
//   \hang\         it never answers (and first writes the network file's name with
//                  ".hanging" added, so that a test knows it is inside the call)
//   \garbage\      it answers with a frame of no known kind
//   \gate\HOST\    it asks its own gate about HOST and answers with the verdict
//   \notices\N\SIZE\  the call leaves N distinct notices of SIZE bytes each
//   \learn\N\     its discovery learns N distinct names, at 127.0.0.1
//   \flood\N\L\   it answers with a reply of N notices and L learned names, written field by
//                  field whatever the bounds, and then never answers again
// Opening the level of the server \\CRASH kills it too.
// TOLLVANE_FAKE_HELPER_SURVEY (a number N) gives it sources of its own: the survey's quick start
// names N servers, the survey says one line that names the helper, and using a survey is written
// down with that survey's first line (or "none").
// TOLLVANE_FAKE_HELPER_VERSION makes its hello claim another version of the protocol.
// TOLLVANE_FAKE_HELPER_SLOW_HELLO (milliseconds) delays its hello, after it has added its process
// id as a line to the network file's name with ".starting" added, so that a test knows a helper
// is starting and how many started.
// TOLLVANE_FAKE_HELPER_CALLS names a file to which it appends one line for each call it serves,
// before it answers: its process id, the call and what the call is about, so that a test can
// tell which helper served which call. It takes the credentials it is handed and says so there,
// and so it says each learned name that it was handed ("Adopted NAME ADDRESS").
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Errors.h"
#include "network/remote/FrameChannel.h"
#include "network/remote/HelperArguments.h"
#include "network/remote/WireFormat.h"
#include "network/remote/helper/HelperGate.h"
#include "network/remote/helper/HelperServer.h"
#include "network/sim/SimNetwork.h"
#include "support/ForwardingBackend.h"

namespace {

using platform::remote::Message;
using platform::remote::MessageKind;

// The component after `marker` in the path, up to the next backslash.
std::string After(const std::string& path, const std::string& marker) {
  const size_t at = path.find(marker);
  if (at == std::string::npos) return {};
  const size_t start = at + marker.size();
  return path.substr(start, path.find('\\', start) - start);
}

// A reply to a file lookup as a helper that ignores the protocol's bounds would write it.
std::string FloodedReply(size_t notices, size_t learned) {
  platform::remote::WireWriter out;
  out.Byte(static_cast<uint8_t>(MessageKind::Reply));
  out.Byte(static_cast<uint8_t>(MessageKind::FindFirst));
  out.Word32(0);  // status: result, last error, no extended error
  out.Word32(0);
  out.Byte(0);
  out.Word32(0);  // number
  for (int list = 0; list < 3; ++list) out.Word32(0);  // items, entries, NT names
  out.Word32(0);  // total entries
  out.Word32(0);  // next resume handle
  out.Word32(0);  // 9x names
  out.Word16(0);
  out.Byte(0);  // survey: untaken, no lines, no answers
  out.Word32(0);
  out.Word32(0);
  out.Word32(static_cast<uint32_t>(notices));
  for (size_t index = 0; index < notices; ++index) out.Text("flooded\n");
  out.Word32(static_cast<uint32_t>(learned));
  for (size_t index = 0; index < learned; ++index) {
    out.Text("flooded-" + std::to_string(index));
    out.Text("127.0.0.1");
  }
  out.Word32(0);  // unreachable hosts
  return out.Take();
}

class FaultyBackend : public ForwardingBackend {
 public:
  FaultyBackend(std::unique_ptr<platform::NetworkBackend> inner,
                platform::remote::FrameChannel& channel, platform::remote::HelperGate& gate)
      : ForwardingBackend(std::move(inner)), channel_(channel), gate_(gate) {}

  platform::CallStatus OpenEnum(const platform::NetEntry* parent,
                                std::unique_ptr<platform::EnumCursor>& cursor) override {
    Note("OpenEnum", parent != nullptr ? parent->remoteName : "");
    if (parent != nullptr && parent->remoteName == "\\\\CRASH") std::raise(SIGSEGV);
    return ForwardingBackend::OpenEnum(parent, cursor);
  }

  platform::CallStatus ShareEnumNT(const std::u16string& server, uint32_t resumeHandle,
                                   platform::ShareBatchNT& batch) override {
    std::string narrow;
    for (char16_t unit : server) narrow += unit < 0x80 ? static_cast<char>(unit) : '?';
    Note("ShareEnumNT", narrow);
    return ForwardingBackend::ShareEnumNT(server, resumeHandle, batch);
  }

  platform::CallStatus ShareEnum9x(const std::string& server, platform::ShareBatch9x& batch) override {
    Note("ShareEnum9x", server);
    return ForwardingBackend::ShareEnum9x(server, batch);
  }

  uint32_t SupplyCredentials(const std::string& uncPath,
                             const platform::Credentials* credentials) override {
    Note(credentials != nullptr ? "Given" : "Forgotten", uncPath);
    return platform::ERROR_SUCCESS;
  }

  std::vector<std::string> TakeNotices() override { return std::exchange(notices_, {}); }

  std::vector<platform::NetEntry> BeginSurvey() override {
    const char* servers = std::getenv("TOLLVANE_FAKE_HELPER_SURVEY");
    if (servers == nullptr) return ForwardingBackend::BeginSurvey();
    Note("BeginSurvey", servers);
    std::vector<platform::NetEntry> named(std::atoi(servers));
    for (size_t index = 0; index < named.size(); ++index)
      named[index].remoteName = "\\\\S" + std::to_string(index);
    return named;
  }

  platform::SourceSurvey SurveySources() override {
    if (std::getenv("TOLLVANE_FAKE_HELPER_SURVEY") == nullptr) return ForwardingBackend::SurveySources();
    Note("SurveySources", "");
    platform::SourceSurvey survey;
    survey.taken = true;
    survey.lines = {"surveyed by " + std::to_string(::getpid()) + "\n"};
    survey.answers.resize(1);
    survey.browsed.resize(1);
    return survey;
  }

  void UseSurvey(platform::SourceSurvey survey) override {
    if (std::getenv("TOLLVANE_FAKE_HELPER_SURVEY") == nullptr) return ForwardingBackend::UseSurvey(survey);
    // Whether it is the survey that this helper took: only that one holds browsed workgroups.
    Note("UseSurvey", survey.lines.empty() ? "none"
                                           : survey.lines[0].substr(0, survey.lines[0].size() - 1) +
                                                 (survey.browsed.empty() ? "" : " whole"));
  }

  uint32_t FindFirst(const std::string& pattern) override {
    Note("FindFirst", pattern);
    if (pattern.find("\\crash\\") != std::string::npos) std::raise(SIGSEGV);
    if (pattern.find("\\hang\\") != std::string::npos) Hang();
    if (pattern.find("\\garbage\\") != std::string::npos) channel_.Send(std::string(1, '\x63'));
    if (const std::string count = After(pattern, "\\notices\\"); !count.empty()) {
      const std::string size = After(pattern, "\\notices\\" + count + "\\");
      // Distinct from the notices of every other call: a number that no call repeats.
      static unsigned long sent = 0;
      for (long index = 0; index < std::atol(count.c_str()); ++index) {
        std::string notice = std::to_string(::getpid()) + "-" + std::to_string(sent++) + " ";
        notice.resize(std::max<size_t>(notice.size(), std::atol(size.c_str())), 'n');
        notices_.push_back(std::move(notice));
      }
    }
    if (const std::string count = After(pattern, "\\learn\\"); !count.empty()) {
      static unsigned long learned = 0;
      for (long index = 0; index < std::atol(count.c_str()); ++index)
        gate_.Learn("learned-" + std::to_string(::getpid()) + "-" + std::to_string(learned++),
                    "127.0.0.1");
    }
    if (const std::string notices = After(pattern, "\\flood\\"); !notices.empty()) {
      const std::string learned = After(pattern, "\\flood\\" + notices + "\\");
      channel_.Send(FloodedReply(std::atol(notices.c_str()), std::atol(learned.c_str())));
      for (;;) ::pause();
    }
    if (const std::string host = After(pattern, "\\gate\\"); !host.empty()) return gate_.Check(host);
    return ForwardingBackend::FindFirst(pattern);
  }

  static void Note(const char* call, const std::string& about) {
    const char* path = std::getenv("TOLLVANE_FAKE_HELPER_CALLS");
    if (path == nullptr) return;
    const std::string line = std::to_string(::getpid()) + " " + call + " " + about + "\n";
    // One write to a file opened for appending: lines from several helpers never mix.
    const int file = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (file < 0) return;
    [[maybe_unused]] const ssize_t written = ::write(file, line.data(), line.size());
    ::close(file);
  }

 private:
  [[noreturn]] static void Hang() {
    if (const char* path = std::getenv("TOLLVANE_FAKE_HELPER_NETWORK"))
      std::ofstream(std::string(path) + ".hanging").put('\n');
    for (;;) ::pause();
  }

  platform::remote::FrameChannel& channel_;
  platform::remote::HelperGate& gate_;
  std::vector<std::string> notices_;
};

// The fake's gate, which also writes down the names it was handed. A host named "silent-..."
// stands for one that drops every packet: probing it is written down ("Probed HOST") and says
// ERROR_SEM_TIMEOUT at once, unless this gate was handed a verdict on it, or probed it before.
class NotingGate : public platform::remote::HelperGate {
 public:
  using HelperGate::HelperGate;
  void Adopt(const std::vector<platform::remote::LearnedName>& names) override {
    for (const platform::remote::LearnedName& name : names)
      FaultyBackend::Note("Adopted", name.name + " " + name.address);
    HelperGate::Adopt(names);
  }

 protected:
  void AdoptVerdicts(const std::vector<platform::remote::HostVerdict>& verdicts) override {
    for (const platform::remote::HostVerdict& verdict : verdicts) known_.insert(verdict.host);
    HelperGate::AdoptVerdicts(verdicts);
  }

 protected:
  uint32_t Decide(const std::string& host, std::string* urlAddress) override {
    if (host.rfind("silent-", 0) != 0) return HelperGate::Decide(host, urlAddress);
    if (known_.insert(host).second) FaultyBackend::Note("Probed", host);
    return platform::ERROR_SEM_TIMEOUT;
  }

 private:
  std::set<std::string> known_;
};

}  // namespace

int main(int argc, char** argv) {
  const auto arguments = platform::remote::ParseHelperArguments(argc, argv);
  if (!arguments) return 2;
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != arguments->parent) return 1;
  platform::remote::FrameChannel channel(platform::remote::kHelperSocket);
  NotingGate gate(arguments->options);
  platform::remote::HelperServer server(channel, &gate);

  std::string error = "TOLLVANE_FAKE_HELPER_NETWORK names no simulated network";
  std::unique_ptr<platform::NetworkBackend> network;
  if (const char* path = std::getenv("TOLLVANE_FAKE_HELPER_NETWORK"))
    network = platform::sim::LoadSimNetwork(path, error);
  if (const char* version = std::getenv("TOLLVANE_FAKE_HELPER_VERSION")) {
    Message hello;
    hello.kind = MessageKind::Hello;
    hello.version = static_cast<uint32_t>(std::atoi(version));
    channel.Send(platform::remote::EncodeMessage(hello));
    return 0;
  }
  if (const char* delay = std::getenv("TOLLVANE_FAKE_HELPER_SLOW_HELLO")) {
    if (const char* path = std::getenv("TOLLVANE_FAKE_HELPER_NETWORK"))
      std::ofstream(std::string(path) + ".starting", std::ios::app) << ::getpid() << '\n';
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(delay)));
  }
  if (!server.Hello(network ? std::string() : error) || !network) return 1;
  FaultyBackend backend(std::move(network), channel, gate);
  return server.Serve(backend) ? 0 : 1;
}
