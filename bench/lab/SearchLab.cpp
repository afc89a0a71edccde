// SPDX-License-Identifier: GPL-3.0-or-later
#include "lab/SearchLab.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <iostream>
#include <sstream>
#include <thread>

#include "app/LocatorApp.h"
#include "network/remote/RemoteNetwork.h"
#include "network/smb/SmbNetwork.h"
#include "platform/Errors.h"
#include "search/NetSearchJob.h"
#include "support/ForwardingBackend.h"
#include "support/SearchFixture.h"
#include "system/System.h"

namespace searchlab {

using namespace std::chrono_literals;

smbtest::NetLab* lab = nullptr;
std::string program;

namespace {

constexpr int kAhead = 8;

}  // namespace

double Seconds(Clock::duration elapsed) { return std::chrono::duration<double>(elapsed).count(); }

namespace {

// The in-process backend takes one lock for its libsmbclient calls and is safe from several
// threads, so it may claim more calls at once: the search then works on several servers at once,
// and what overlaps is everything but the library's own calls (name lookups, connect checks).
class Claimed : public ForwardingBackend {
 public:
  using ForwardingBackend::ForwardingBackend;
  int Concurrency() const override { return kAhead; }
};

}  // namespace

// BACKEND: "discovery" or "netbios" (discovery off), then "-inproc" for libsmbclient in this
// process, else the program's own network helpers; "-ahead" works on several servers at once (with
// kAhead helpers, or the in-process backend claiming as many), else one call at a time.
std::unique_ptr<platform::NetworkBackend> ClientBackend(const std::string& backend) {
  std::string error;
  platform::gate::SmbOptions options;
  if (backend.rfind("netbios", 0) == 0) options.discovery = platform::gate::ServerDiscovery::Off;
  // The window listened to its bound, as it was before it closed when every answer was due.
  if (backend.find("-fixed") != std::string::npos) options.discoveryWindowMilliseconds = 1500;
  const bool ahead = backend.find("-ahead") != std::string::npos;
  std::unique_ptr<platform::NetworkBackend> network;
  if (backend.find("-inproc") != std::string::npos) {
    network = platform::smb::CreateSmbNetwork(error, options);
    if (network && ahead) network = std::make_unique<Claimed>(std::move(network));
  } else {
    platform::remote::RemoteOptions remote;
    remote.network = options;
    remote.helperProgram = TOLLVANE_NETWORK_HELPER;
    remote.searchHelpers = ahead ? kAhead : 1;
    network = platform::remote::CreateRemoteNetwork(error, remote);
  }
  if (!network) std::cerr << error << "\n";
  return network;
}

namespace {

// Round trips through the event loop while a search runs on its worker, as the dialog's loop
// sees them: an event posted every 2 ms and the time until it is delivered.
class LoopProbe : public QObject {
 public:
  // Not Type(): inside an event class that name is QEvent's enumeration.
  static QEvent::Type PingType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }
  struct Ping : QEvent {
    Ping() : QEvent(PingType()), sent(Clock::now()) {}
    Clock::time_point sent;
  };
  bool event(QEvent* event) override {
    if (event->type() != PingType()) return QObject::event(event);
    roundTrips.push_back(Seconds(Clock::now() - static_cast<Ping*>(event)->sent));
    return true;
  }
  std::vector<double> roundTrips;
};

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(share * static_cast<double>(values.size() - 1))];
}

// The servers of the lab's workgroup, as the search's tree shows them.
int CountServers(platform::NetworkBackend& network) {
  int servers = 0;
  std::vector<platform::NetEntry> level{platform::NetEntry{}};
  for (int depth = 0; depth < 3; ++depth) {
    std::vector<platform::NetEntry> below;
    for (const platform::NetEntry& parent : level) {
      std::unique_ptr<platform::EnumCursor> cursor;
      if (network.OpenEnum(depth == 0 ? nullptr : &parent, cursor).result != 0 || !cursor) continue;
      platform::NetEntry entry;
      for (int guard = 0; guard < 10000 && cursor->Next(entry).result == 0; ++guard) {
        if (entry.displayType == platform::RESOURCEDISPLAYTYPE_SERVER) ++servers;
        below.push_back(entry);
      }
    }
    level = below;
  }
  return servers;
}

}  // namespace

// Inside the client's namespace: prints the seconds that the work took, then what it found.
int RunClient(const std::string& mode, const std::string& backend) {
  auto network = ClientBackend(backend);
  if (!network) return 1;
  platform::System system(std::move(network));
  CLocatorApp app(system);
  app.m_strHomeDir = "/opt/q/Suite/Client";
  app.m_strMarker = kDefaultMarker;
  const auto started = Clock::now();
  if (mode == "servers") {
    const int servers = CountServers(system.Network());
    std::cout << Seconds(Clock::now() - started) << " " << servers << "\n";
  } else if (mode == "search") {
    CNetSearchJob job;
    job.m_nPlatformId = 2;
    // On a thread of its own, as the job's worker: the network helpers keep the thread that made
    // the backend (the dialog's) apart from the search's.
    std::thread([&] { job.Run(); }).join();
    const double seconds = Seconds(Clock::now() - started);
    // Each find on a line of its own before the figures, for a comparison with another search.
    for (int index = 0; index < job.m_nCount; ++index) std::cout << job.m_strResults[static_cast<size_t>(index)] << "\n";
    std::cout << seconds << " " << job.m_nCount << "\n";
  } else if (mode == "loop") {
    int argc = 1;
    char name[] = "loop";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    LoopProbe probe;
    MessageRecorder window;
    CNetSearchJob job;
    job.m_nPlatformId = 2;
    QTimer pings;
    QObject::connect(&pings, &QTimer::timeout, [&] {
      QCoreApplication::postEvent(&probe, new LoopProbe::Ping);
      if (window.HasEndMessage()) application.quit();
    });
    pings.start(2);
    QTimer::singleShot(120s, &application, &QCoreApplication::quit);
    job.Start(window.Handle(), platform::WM_USER);
    application.exec();
    std::cout << Percentile(probe.roundTrips, 0.99) << " " << probe.roundTrips.size() << "\n";
  } else if (mode.rfind("probe:", 0) == 0) {
    const uint32_t result = system.Network().FindFirst(mode.substr(6));
    std::cout << Seconds(Clock::now() - started) << " " << result << "\n";
  }
  return 0;
}

namespace {

// The child's last line: the search itself prints "Error: 53" for a silent server before it.
std::string LastLine(const std::string& output) {
  const size_t end = output.find_last_not_of('\n');
  if (end == std::string::npos) return {};
  const size_t start = output.rfind('\n', end);
  return output.substr(start == std::string::npos ? 0 : start + 1, end + 1);
}

}  // namespace

// The two numbers of the client's last line.
std::pair<double, double> Client(const std::string& mode, const std::string& backend, const std::string& client) {
  std::string output;
  return ClientWithOutput(mode, backend, output, client);
}

std::pair<double, double> ClientWithOutput(const std::string& mode, const std::string& backend,
                                           std::string& output, const std::string& client) {
  const smbtest::CommandResult run = lab->RunInClient({client, "--client", mode, backend}, 180s);
  output = run.output;
  double first = -1, second = -1;
  std::istringstream(LastLine(run.output)) >> first >> second;
  return {first, second};
}

namespace {

const std::string kGuest = "-Uguest%";

}  // namespace

std::vector<std::string> Tool(std::vector<std::string> argv) {
  argv.insert(argv.begin() + 1, {"-s", lab->ClientHome() + "/.smb/smb.conf", kGuest});
  return argv;
}

// The same work with the tools: the tree from smbtree, then for every share its proof and for
// every server the two product folders, one smbclient each.
void ToolsSearch(benchmark::State& state) {
  for (auto _ : state) {
    const auto started = Clock::now();
    const smbtest::CommandResult tree = lab->RunInClient(
        Tool({"smbtree", "--option=client min protocol=NT1", "--option=client max protocol=NT1"}),
        180s);
    std::vector<std::string> servers, shares;
    std::istringstream lines(tree.output);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string name;
      words >> name;
      if (name.rfind("\\\\", 0) != 0) continue;
      (name.find('\\', 2) == std::string::npos ? servers : shares).push_back(name);
    }
    int calls = 0;
    for (const std::string& share : shares) {
      std::string unc = share;
      for (char& character : unc)
        if (character == '\\') character = '/';
      lab->RunInClient(Tool({"smbclient", unc, "-c", "ls Suite\\Client\\WIN.version"}), 60s);
      ++calls;
    }
    for (const std::string& server : servers) {
      for (const char* folder : {"Quenlit$", "Quenlith"}) {
        lab->RunInClient(Tool({"smbclient", "//" + server.substr(2) + "/" + folder, "-c", "ls *"}),
                         60s);
        ++calls;
      }
    }
    state.SetIterationTime(Seconds(Clock::now() - started));
    state.counters["servers"] = static_cast<double>(servers.size());
    state.counters["smbclient_calls"] = calls;
  }
}

// H01, H02, ... H64.
std::string HostName(int index) {
  return "H" + std::string(index < 10 ? "0" : "") + std::to_string(index);
}

namespace {

std::vector<smbtest::LabHost> HostsOf(const Layout& layout) {
  std::vector<smbtest::LabHost> hosts;
  for (int index = 1; index <= layout.hosts; ++index) {
    smbtest::LabHost host;
    host.name = HostName(index);
    host.shares = {{"Data", smbtest::ShareAccess::Guest}, {"Public", smbtest::ShareAccess::Guest}};
    if (index % 4 == 1) host.shares.push_back({"Quenlith", smbtest::ShareAccess::Guest});
    hosts.push_back(host);
  }
  if (layout.extra == Layout::Extra::Silent || layout.extra == Layout::Extra::Dead)
    hosts.push_back({"EXTRA", smbtest::LabHostKind::Samba, {{"Data", smbtest::ShareAccess::Guest}}});
  if (layout.extra == Layout::Extra::Probes) {
    hosts.push_back({"GAMMA", smbtest::LabHostKind::Dead, {}});
    hosts.push_back({"EPSILON", smbtest::LabHostKind::Silent, {}});
    hosts.push_back({"DELTA", smbtest::LabHostKind::Samba, {{"Stale", smbtest::ShareAccess::Guest}}});
  }
  return hosts;
}

// One share listing of every regular host, a few at a time.
void WarmUp(const Layout& layout) {
  constexpr int kAtOnce = 8;
  for (int first = 1; first <= layout.hosts; first += kAtOnce) {
    std::vector<std::thread> listings;
    for (int index = first; index < first + kAtOnce && index <= layout.hosts; ++index) {
      listings.emplace_back([host = HostName(index)] {
        lab->RunInClient(Tool({"smbclient", "-L", "//" + lab->Address(host)}), 60s);
      });
    }
    for (std::thread& listing : listings) listing.join();
  }
}

// The network of the benchmark that runs now: built when its first benchmark starts (the
// benchmarks run in the order registered, one network after the other), removed when the next
// network is wanted. False when it could not be built.
std::unique_ptr<smbtest::NetLab> network;
std::string built;

}  // namespace

bool UseNetwork(const Layout& layout, benchmark::State& state) {
  if (built == layout.label) {
    if (lab == nullptr) state.SkipWithError("the network could not be built");
    return lab != nullptr;
  }
  lab = nullptr;
  network.reset();
  built = layout.label;
  network = std::make_unique<smbtest::NetLab>("TOLLNET", HostsOf(layout));
  std::string error;
  if (!network->Start(error)) {
    state.SkipWithError(error.c_str());
    return false;
  }
  lab = network.get();
  for (int index = 1; index <= layout.hosts; index += 4) {
    smbtest::WriteFile(network->ShareDirectory(HostName(index), "Quenlith") + "/Suite/Client/WIN.version", "1");
  }
  // The browse list fills about 24 s after the start: wait until it holds every Samba host.
  const int expected = layout.hosts + (layout.extra != Layout::Extra::None ? 1 : 0);
  const bool ready = smbtest::WaitUntil(
      [&] {
        if (Client("servers", "netbios").second >= expected) return true;
        std::this_thread::sleep_for(2s);
        return false;
      },
      180s);
  // Each Samba host starts its RPC service (samba-dcerpcd) on its first share listing, a few
  // hundred milliseconds under load: without one listing each beforehand, the first search on
  // the network pays that for every host, one after the other when it calls one at a time.
  if (ready) WarmUp(layout);
  bool extraGone = true;
  if (layout.extra == Layout::Extra::Silent) extraGone = network->Silence("EXTRA");
  if (layout.extra == Layout::Extra::Probes) extraGone = network->Silence("DELTA");
  if (layout.extra == Layout::Extra::Dead) extraGone = network->StopServer("EXTRA");
  if (!ready || !extraGone) {
    lab = nullptr;
    state.SkipWithError("the browse list did not fill");
    return false;
  }
  return true;
}

void ReleaseNetwork() {
  lab = nullptr;
  network.reset();
}

}  // namespace searchlab
