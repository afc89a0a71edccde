// SPDX-License-Identifier: GPL-3.0-or-later
// What discovery costs in the namespace test network (needs root): our WS-Discovery and DNS-SD
// runs at several windows, against Debian's `wsdd --discovery` finding the same hosts.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "network/discovery/Discovery.h"
#include "harness/DiscoveryLab.h"

namespace {

using Clock = std::chrono::steady_clock;

// Two SMB servers announced both ways and one WS-Discovery host without SMB.
DiscoveryLab* Lab(std::string& error) {
  static std::unique_ptr<DiscoveryLab> lab;
  static std::string startError;
  static bool tried = false;
  // The statics share one lab among all benchmarks. The flag is set before the attempt, so a
  // failed start is not repeated by each of them.
  if (!tried) {
    tried = true;
    if (!DiscoveryLab::Available(startError, true)) return nullptr;
    lab = std::make_unique<DiscoveryLab>(std::vector<LabHost>{{"ALPHA", "LABGROUP", false, true, true, true, false},
                                                              {"BRAVO", "LABGROUP", false, true, true, true, false},
                                                              {"CHARLIE", "LABGROUP", false, false, true, false, false}},
                                         true);
    // A lab that did not start is dropped, since callers recognise failure by the null pointer.
    if (!lab->Start(startError)) lab.reset();
  }
  error = startError;
  return lab.get();
}

void Discover(benchmark::State& state, platform::discovery::DiscoveryResult (*discover)(const platform::discovery::DiscoveryOptions&)) {
  std::string error;
  DiscoveryLab* lab = Lab(error);
  if (lab == nullptr) {
    state.SkipWithError(error.c_str());
    return;
  }
  platform::discovery::DiscoveryOptions options;
  // The benchmark's argument is the window, so Arg(250) runs discovery with 250 ms.
  options.windowMilliseconds = static_cast<int>(state.range(0));
  double servers = 0;
  for (auto _ : state) {
    std::string output;
    const Clock::time_point start = Clock::now();
    const bool ran = lab->RunInClient(
        [&] { return std::to_string(discover(options).servers.size()); }, 30000, output);
    // The time spans the whole RunInClient call, so what it costs to run something in the client
    // is included.
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (!ran) {
      state.SkipWithError("discovery child failed");
      return;
    }
    // The count comes back as text and each iteration overwrites it, so the counter shows the last
    // iteration's servers, not a mean.
    servers = std::stod(output);
  }
  state.counters["servers"] = servers;
}

void BM_WsDiscovery(benchmark::State& state) { Discover(state, platform::discovery::DiscoverWithWsDiscovery); }
void BM_DnsSd(benchmark::State& state) { Discover(state, platform::discovery::DiscoverWithDnsSd); }
void BM_BothSources(benchmark::State& state) { Discover(state, platform::discovery::DiscoverServers); }

// wsdd in discovery mode never ends by itself: timed from its start to its log line for the
// last of the three hosts it can see (it also lists CHARLIE, which has no SMB).
void BM_WsddDiscovery(benchmark::State& state) {
  std::string error;
  DiscoveryLab* lab = Lab(error);
  if (lab == nullptr) {
    state.SkipWithError(error.c_str());
    return;
  }
  // The process id keeps two benchmark processes from sharing a log.
  const std::string log = "/tmp/tollvane-wsdd-discovery-" + std::to_string(getpid()) + ".log";
  for (auto _ : state) {
    // Lines left by the previous iteration would otherwise end the wait at once.
    unlink(log.c_str());
    const Clock::time_point start = Clock::now();
    const pid_t wsdd = lab->Spawn(lab->ClientNamespace(),
                                  {"/usr/bin/python3", "/usr/sbin/wsdd", "--discovery", "--no-host", "-i", "eth0",
                                   "-v", "-U", "7a1d0e55-0000-4000-8000-00000000c1e1"},
                                  log);
    bool found = false;
    // The whole log is read again every 2 ms or so, which bounds how finely the end is timed.
    // After 20 s the wait gives up.
    while (!found && Clock::now() - start < std::chrono::seconds(20)) {
      std::ifstream in(log);
      std::stringstream text;
      text << in.rdbuf();
      const std::string all = text.str();
      // The three names may appear in any order, but all must be there.
      found = all.find("discovered ALPHA") != std::string::npos && all.find("discovered BRAVO") != std::string::npos &&
              all.find("discovered CHARLIE") != std::string::npos;
      if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Taken before Stop, so ending wsdd is not counted.
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    lab->Stop(wsdd);
    // The new name saves the log from the unlink calls. Each iteration replaces the copy kept
    // before, so the last one remains.
    if (getenv("TOLLVANE_KEEP_WSDD_LOG") != nullptr) std::rename(log.c_str(), (log + ".kept").c_str());
    if (!found) {
      state.SkipWithError("wsdd did not find the three hosts");
      // Leaves the loop rather than the function, so the log is still removed below.
      break;
    }
  }
  unlink(log.c_str());
}

// UseManualTime makes the library report what SetIterationTime was given. The iteration count is
// fixed at five, so the library does not choose one itself. Three windows show how the cost and
// the number of servers found change with the time allowed.
BENCHMARK(BM_WsDiscovery)->Arg(250)->Arg(500)->Arg(1500)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DnsSd)->Arg(1500)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
// The same 1500 ms window as the single-source runs, so the three can be compared.
BENCHMARK(BM_BothSources)->Arg(1500)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
// Takes no argument, because the run ends when the hosts are found and not after a window.
BENCHMARK(BM_WsddDiscovery)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

// Expands to main, which must stand outside the unnamed namespace.
BENCHMARK_MAIN();
