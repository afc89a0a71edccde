// SPDX-License-Identifier: GPL-3.0-or-later
// The program's search against the search that a capable user writes with Samba's tools, run
// everything at once (bench/parallel-search: one `smbtree -S`, then `xargs -P 64` over the
// servers, inside each server one smbclient per share for the proof and one for each product
// folder, over SMB2). The two take turns, A B A B, in one run on the same network, so that the
// machine's load falls on both alike; the sequential tools (smbtree, then one smbclient after
// the other) run once beside them as a second yardstick, on the networks without a silent or
// dead host. Networks of 4, 16 and 64 Samba hosts, and 16 with a silent host or a dead one whose
// name still answers. The search with discovery (its default), NetBIOS only, and with the
// discovery window listened to its 1.5 s bound as it was. Needs root.
//
//   SearchVsParallelScriptBenchmark [benchmark flags]   every network, one after the other;
//                                                       --benchmark_filter=Hosts16/ builds
//                                                       only that one
//   TOLLVANE_BENCH_PAIRS=N                              pairs per mode (5 unless given)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/AsciiCase.h"
#include "lab/SearchLab.h"

namespace {

using namespace std::chrono_literals;
using namespace searchlab;

std::string script;

// The distinct locations among the lines that name one (\\SERVER\SHARE), ASCII case ignored:
// the program proves a product share twice (by the listing and by the probe's upper-case name),
// the script proves it by the listing and by the folder's probe.
std::set<std::string> Locations(const std::string& output) {
  std::set<std::string> locations;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("\\\\", 0) == 0) locations.insert(platform::AsciiLower(line));
  return locations;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

int Pairs() {
  const char* setting = std::getenv("TOLLVANE_BENCH_PAIRS");
  const int pairs = setting != nullptr ? std::atoi(setting) : 5;
  return std::clamp(pairs, 1, 100);
}

// backend: as ClientBackend says ("discovery-ahead": the program as it runs, its search on
// eight helpers).
void Alternating(benchmark::State& state, const std::string& label, const std::string& backend) {
  for (auto _ : state) {
    std::vector<double> ours, theirs, ratios;
    bool same = true;
    size_t locations = 0;
    int failures = 0;
    for (int pair = 0; pair < Pairs(); ++pair) {
      std::string output;
      const auto started = Clock::now();
      const double inside = ClientWithOutput("search", backend, output).first;
      const double search = Seconds(Clock::now() - started);
      const std::set<std::string> found = Locations(output);
      if (inside < 0) {
        // The client ended without its figures: said, counted, and left out of the medians.
        std::cerr << label << " pair " << pair + 1 << ": the search's client failed after " << search
                  << " s:\n" << output.substr(0, 4000) << "\n";
        ++failures;
        continue;
      }

      const auto scriptStarted = Clock::now();
      const smbtest::CommandResult run =
          lab->RunInClient({"/bin/bash", script, lab->ClientHome() + "/.smb/smb.conf"}, 180s);
      const double parallel = Seconds(Clock::now() - scriptStarted);
      const std::set<std::string> proven = Locations(run.output);

      same = same && found == proven;
      locations = found.size();
      ours.push_back(search);
      theirs.push_back(parallel);
      ratios.push_back(search / parallel);
      std::cerr << label << " pair " << pair + 1 << ": tollvane " << std::fixed << std::setprecision(3)
                << search << " s (" << found.size() << " locations), script " << parallel << " s ("
                << proven.size() << "), ratio " << search / parallel << "\n";
    }
    state.counters["failed_clients"] = failures;
    if (ours.empty()) {
      state.SkipWithError("every client run failed");
      continue;
    }
    state.SetIterationTime(Median(ours));
    state.counters["tollvane_s"] = Median(ours);
    state.counters["script_s"] = Median(theirs);
    state.counters["ratio"] = Median(ratios);
    state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["locations"] = static_cast<double>(locations);
    state.counters["same_locations"] = same ? 1 : 0;
  }
}

void RegisterFor(const Layout& layout) {
  // discovery-ahead-fixed: the window as it was, listened to its 1.5 s bound.
  for (const char* backend : {"discovery-ahead", "netbios-ahead", "discovery-ahead-fixed"})
    AddOn(layout, std::string("Alternating/") + backend, 1,
          [label = layout.label + "/" + backend, backend = std::string(backend)](benchmark::State& state) {
            Alternating(state, label, backend);
          });
  // smbtree stops listing the tree at a silent server, so the tools' figure would be of part of
  // the network.
  if (layout.extra == Layout::Extra::None) AddOn(layout, "SequentialTools", 1, ToolsSearch);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "--client") return RunClient(argv[2], argv[3]);
  if (::geteuid() != 0) {
    std::cerr << "needs root: network namespaces, a bridge and smbd\n";
    return 0;
  }
  program = std::filesystem::read_symlink("/proc/self/exe").string();
  script = TOLLVANE_PARALLEL_SCRIPT;
  benchmark::Initialize(&argc, argv);
  const Layout layouts[] = {
      {"Hosts16", 16},
      {"Hosts4", 4},
      {"Hosts16Silent", 16, Layout::Extra::Silent},
      {"Hosts16Dead", 16, Layout::Extra::Dead},
      {"Hosts64", 64},
  };
  for (const Layout& layout : layouts) RegisterFor(layout);
  benchmark::RunSpecifiedBenchmarks();
  ReleaseNetwork();
  benchmark::Shutdown();
  return 0;
}
