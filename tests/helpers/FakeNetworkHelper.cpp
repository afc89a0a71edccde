// SPDX-License-Identifier: GPL-3.0-or-later
// A network helper for tests without Samba: it speaks the helper protocol over the socket it is
// given, serves the simulated network named by TOLLVANE_FAKE_HELPER_NETWORK, and misbehaves on
// request, so that the program's side can be shown each fault. A file lookup whose path holds
// one of these components does so:
//   \crash\        the helper dies by SIGSEGV in the middle of the call
//   \hang\         it never answers (and first writes the network file's name with
//                  ".hanging" added, so that a test knows it is inside the call)
//   \garbage\      it answers with a frame of no known kind
//   \gate\HOST\    it asks the program's gate about HOST and answers with the verdict
//   \gate-hang\HOST\  it asks about HOST, then never answers
//   \notices\N\SIZE\  it sends N distinct notices of SIZE bytes each before its answer
//   \learn\N\     it tells the program's gate N distinct names that discovery learned
// Opening the level of the server \\CRASH kills it too.
// TOLLVANE_FAKE_HELPER_VERSION makes its hello claim another version of the protocol.
// TOLLVANE_FAKE_HELPER_SLOW_HELLO (milliseconds) delays its hello, after it has added its process
// id as a line to the network file's name with ".starting" added, so that a test knows a helper
// is starting and how many started.
// TOLLVANE_FAKE_HELPER_CALLS names a file to which it appends one line for each call it serves,
// before it answers: its process id, the call and what the call is about, so that a test can
// tell which helper served which call. It takes the credentials it is handed and says so there.
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/Errors.h"
#include "network/remote/FrameChannel.h"
#include "network/remote/HelperArguments.h"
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

class FaultyBackend : public ForwardingBackend {
 public:
  FaultyBackend(std::unique_ptr<platform::NetworkBackend> inner,
                platform::remote::FrameChannel& channel, platform::remote::HelperServer& server)
      : ForwardingBackend(std::move(inner)), channel_(channel), server_(server) {}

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
        Message notice;
        notice.kind = MessageKind::Notice;
        notice.text = std::to_string(::getpid()) + "-" + std::to_string(sent++) + " ";
        notice.text.resize(std::max<size_t>(notice.text.size(), std::atol(size.c_str())), 'n');
        if (!server_.Send(notice)) std::_Exit(1);
      }
    }
    if (const std::string count = After(pattern, "\\learn\\"); !count.empty()) {
      static unsigned long learned = 0;
      for (long index = 0; index < std::atol(count.c_str()); ++index) {
        Message name;
        name.kind = MessageKind::GateLearn;
        name.text = "learned-" + std::to_string(::getpid()) + "-" + std::to_string(learned++);
        name.address = "127.0.0.1";
        if (!server_.Send(name)) std::_Exit(1);
      }
    }
    for (const char* marker : {"\\gate\\", "\\gate-hang\\"}) {
      const std::string host = After(pattern, marker);
      if (host.empty()) continue;
      Message question;
      question.kind = MessageKind::GateCheck;
      question.text = host;
      const auto verdict = server_.Ask(question, MessageKind::GateVerdict);
      if (!verdict) std::_Exit(1);
      if (std::string(marker) == "\\gate-hang\\") Hang();
      return verdict->number;
    }
    return ForwardingBackend::FindFirst(pattern);
  }

 private:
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

  [[noreturn]] static void Hang() {
    if (const char* path = std::getenv("TOLLVANE_FAKE_HELPER_NETWORK"))
      std::ofstream(std::string(path) + ".hanging").put('\n');
    for (;;) ::pause();
  }

  platform::remote::FrameChannel& channel_;
  platform::remote::HelperServer& server_;
};

}  // namespace

int main(int argc, char** argv) {
  const auto arguments = platform::remote::ParseHelperArguments(argc, argv);
  if (!arguments) return 2;
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != arguments->parent) return 1;
  platform::remote::FrameChannel channel(platform::remote::kHelperSocket);
  platform::remote::HelperServer server(channel);

  std::string error = "TOLLVANE_FAKE_HELPER_NETWORK names no simulated network";
  std::unique_ptr<platform::NetworkBackend> network;
  if (const char* path = std::getenv("TOLLVANE_FAKE_HELPER_NETWORK"))
    network = platform::sim::LoadSimNetwork(path, error);
  if (const char* version = std::getenv("TOLLVANE_FAKE_HELPER_VERSION")) {
    Message hello;
    hello.kind = MessageKind::Hello;
    hello.version = static_cast<uint32_t>(std::atoi(version));
    server.Send(hello);
    return 0;
  }
  if (const char* delay = std::getenv("TOLLVANE_FAKE_HELPER_SLOW_HELLO")) {
    if (const char* path = std::getenv("TOLLVANE_FAKE_HELPER_NETWORK"))
      std::ofstream(std::string(path) + ".starting", std::ios::app) << ::getpid() << '\n';
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(delay)));
  }
  if (!server.Hello(network ? std::string() : error) || !network) return 1;
  FaultyBackend backend(std::move(network), channel, server);
  return server.Serve(backend) ? 0 : 1;
}
