// SPDX-License-Identifier: GPL-3.0-or-later
// Whole network searches against the Samba command-line tools doing the same work, on namespace
// networks of NetBIOS hosts: `smbtree` for the tree and one `smbclient` per proof and probe.
// Networks of 4, 16 and 64 hosts, 16 with one silent or one dead host besides, and the dialog's
// event loop while a search runs. Also what one dead, silent or stale server costs a single
// lookup. Needs root.
//
//   SearchVsToolsBenchmark [benchmark flags]     builds the networks one after the other and
//                                                measures each; --benchmark_filter=Hosts16/
//                                                builds only that one
//   SearchVsToolsBenchmark --client MODE BACKEND inside the client's namespace (started by the
//                                                former): MODE "search", "loop", "servers" or
//                                                "probe:UNC"; BACKEND as ClientBackend says
//   SearchVsToolsBenchmark --base PROGRAM [flags] also registers SideBySide/...: each iteration
//                                                a search of this build, then one of PROGRAM
//                                                (another build of this benchmark, whose client
//                                                runs in the same network), A B A B
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "lab/SearchLab.h"

namespace {

using namespace std::chrono_literals;
using namespace searchlab;

// Another build of this benchmark, measured beside this one (--base).
std::string baseProgram;

// The counters are means over the iterations, as `Time` is: the last iteration alone would set
// a warm search's figure beside a mean that holds a slower one, and the difference would look
// like the process's start and end.
void TollvaneSearch(benchmark::State& state, const std::string& backend) {
  double inside = 0;
  double startAndEnd = 0;
  double finds = 0;
  for (auto _ : state) {
    const auto started = Clock::now();
    const auto [search, found] = Client("search", backend);
    const double whole = Seconds(Clock::now() - started);
    state.SetIterationTime(whole);
    inside += search;
    startAndEnd += whole - search;
    finds += found;
  }
  state.counters["in_process_s"] = benchmark::Counter(inside, benchmark::Counter::kAvgIterations);
  state.counters["start_and_end_s"] =
      benchmark::Counter(startAndEnd, benchmark::Counter::kAvgIterations);
  state.counters["finds"] = benchmark::Counter(finds, benchmark::Counter::kAvgIterations);
}

void EventLoop(benchmark::State& state, const std::string& backend) {
  for (auto _ : state) {
    const auto [p99, samples] = Client("loop", backend);
    state.SetIterationTime(p99);
    state.counters["round_trip_p99_ms"] = p99 * 1000;
    state.counters["samples"] = samples;
  }
}

// This build and the base taking turns in the same network, so that both meet the same load:
// `Time` is this build's search, the counters both means and their ratio.
void SideBySide(benchmark::State& state, const std::string& mode, const std::string& backend) {
  double ours = 0;
  double base = 0;
  double oursFinds = 0;
  double baseFinds = 0;
  for (auto _ : state) {
    const auto [search, found] = Client(mode, backend);
    const auto [baseSearch, baseFound] = Client(mode, backend, baseProgram);
    state.SetIterationTime(search);
    ours += search;
    base += baseSearch;
    oursFinds += found;
    baseFinds += baseFound;
  }
  const double scale = mode == "loop" ? 1000 : 1;
  const std::string unit = mode == "loop" ? "_p99_ms" : "_s";
  state.counters["this" + unit] = benchmark::Counter(ours * scale, benchmark::Counter::kAvgIterations);
  state.counters["base" + unit] = benchmark::Counter(base * scale, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = base > 0 ? ours / base : 0;
  if (mode == "search") {
    state.counters["finds"] = benchmark::Counter(oursFinds, benchmark::Counter::kAvgIterations);
    state.counters["base_finds"] = benchmark::Counter(baseFinds, benchmark::Counter::kAvgIterations);
  }
}

void ProbeWithTollvane(benchmark::State& state, const std::string& host) {
  for (auto _ : state)
    state.SetIterationTime(Client("probe:\\\\" + host + "\\Quenlith\\*", "netbios").first);
}

void ProbeWithSmbclient(benchmark::State& state, const std::string& host) {
  for (auto _ : state) {
    const auto started = Clock::now();
    lab->RunInClient(Tool({"smbclient", "//" + host + "/Quenlith", "-c", "ls *"}), 60s);
    state.SetIterationTime(Seconds(Clock::now() - started));
  }
}

void RegisterFor(const Layout& layout) {
  if (layout.extra == Layout::Extra::Probes) {
    for (const char* host : {"GAMMA", "EPSILON", "DELTA"}) {
      const std::string label = std::string(host) == "GAMMA"     ? "DeadHost"
                                : std::string(host) == "EPSILON" ? "SilentHost"
                                                                 : "StaleName";
      // The stale name is asked by name, the others by their address.
      auto target = [host = std::string(host)] {
        return host == "DELTA" ? host : lab->Address(host);
      };
      AddOn(layout, "Tollvane/" + label, 1,
            [target](benchmark::State& state) { ProbeWithTollvane(state, target()); });
      AddOn(layout, "Smbclient/" + label, 1,
            [target](benchmark::State& state) { ProbeWithSmbclient(state, target()); });
    }
    return;
  }
  if (!baseProgram.empty()) {
    // In process the survey hands its servers on as each source answers; through the helpers
    // only when the browse is over.
    for (const char* backend :
         {"discovery-ahead", "netbios-ahead", "discovery-inproc-ahead", "netbios-inproc-ahead"})
      AddOn(layout, std::string("SideBySide/") + backend, 5,
            [backend = std::string(backend)](benchmark::State& state) {
              SideBySide(state, "search", backend);
            });
    if (layout.hosts == 16 && layout.extra == Layout::Extra::None)
      AddOn(layout, "SideBySide/EventLoopP99/discovery-ahead", 3,
            [](benchmark::State& state) { SideBySide(state, "loop", "discovery-ahead"); });
  }
  for (const char* backend :
       {"discovery", "discovery-ahead", "netbios", "netbios-ahead", "discovery-inproc",
        "discovery-inproc-ahead", "netbios-inproc"})
    AddOn(layout, std::string("Tollvane/") + backend, 3,
          [backend = std::string(backend)](benchmark::State& state) { TollvaneSearch(state, backend); });
  if (layout.extra != Layout::Extra::None) return;
  AddOn(layout, "SmbtreeAndSmbclient", 1, ToolsSearch);
  if (layout.hosts == 16)
    for (const char* backend : {"discovery-ahead", "discovery-inproc"})
      AddOn(layout, std::string("EventLoopP99/") + backend, 3,
            [backend = std::string(backend)](benchmark::State& state) { EventLoop(state, backend); });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "--client") return RunClient(argv[2], argv[3]);
  if (::geteuid() != 0) {
    std::cerr << "needs root: network namespaces, a bridge and smbd\n";
    return 0;
  }
  program = std::filesystem::read_symlink("/proc/self/exe").string();
  for (int index = 1; index + 1 < argc; ++index) {
    if (std::string(argv[index]) != "--base") continue;
    baseProgram = std::filesystem::absolute(argv[index + 1]).string();
    for (int rest = index; rest + 2 <= argc; ++rest) argv[rest] = argv[rest + 2];
    argc -= 2;
    break;
  }
  benchmark::Initialize(&argc, argv);
  const Layout layouts[] = {
      {"Hosts16", 16},
      {"Hosts4", 4},
      {"Hosts16Silent", 16, Layout::Extra::Silent},
      {"Hosts16Dead", 16, Layout::Extra::Dead},
      {"Hosts64", 64},
      {"Probe", 1, Layout::Extra::Probes},
  };
  for (const Layout& layout : layouts) RegisterFor(layout);
  benchmark::RunSpecifiedBenchmarks();
  ReleaseNetwork();
  benchmark::Shutdown();
  return 0;
}
