// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "harness/NetLab.h"
#include "platform/NetworkBackend.h"

// What the benchmarks against real servers share: namespace networks of NetBIOS hosts built one
// after the other (16 and 64 hosts, with a silent or a dead one besides), the client program run
// inside the client's namespace (the benchmark's own executable with --client), the Samba tools
// run there, and the sequential tools' search as a yardstick. Needs root.
namespace searchlab {

using Clock = std::chrono::steady_clock;

// The network in use, or null; the benchmark's own executable, for its client runs.
extern smbtest::NetLab* lab;
extern std::string program;

double Seconds(Clock::duration elapsed);

// BACKEND: "discovery" or "netbios" (discovery off), then "-inproc" for libsmbclient in this
// process, else the program's own network helpers; "-ahead" works on several servers at once (with
// eight helpers, or the in-process backend claiming as many), else one call at a time;
// "-fixed" listens to the discovery window's 1.5 s bound whatever the protocols say.
std::unique_ptr<platform::NetworkBackend> ClientBackend(const std::string& backend);

// Inside the client's namespace: prints the seconds that the work took, then what it found.
// MODE "search", "loop", "servers" or "probe:UNC".
int RunClient(const std::string& mode, const std::string& backend);
// The two numbers of a client run's last line; `client` is the program whose client mode runs.
std::pair<double, double> Client(const std::string& mode, const std::string& backend,
                                 const std::string& client = program);
// The same, with everything the run wrote (a search writes each find on a line of its own).
std::pair<double, double> ClientWithOutput(const std::string& mode, const std::string& backend,
                                           std::string& output, const std::string& client = program);

// A Samba tool's command line with the client's smb.conf and the guest account.
std::vector<std::string> Tool(std::vector<std::string> argv);

// One network of the benchmark: `hosts` Samba hosts, every fourth holding the product's share
// with its marker, and what else joins them. A silent host is announced and then drops every
// packet; a dead host is announced and then its smbd ends (its name still answers).
struct Layout {
  std::string label;
  int hosts;
  enum class Extra { None, Silent, Dead, Probes } extra = Extra::None;
};

std::string HostName(int index);

// Builds the layout's network unless it is the one in use (removing the one before); false,
// with the benchmark skipped, when it could not be built.
bool UseNetwork(const Layout& layout, benchmark::State& state);
// Removes the network in use.
void ReleaseNetwork();

// The tools one call after the other: the tree from smbtree, then for every share its proof and
// for every server the two product folders, one smbclient each.
void ToolsSearch(benchmark::State& state);

template <typename Function>
void Add(const std::string& name, int iterations, Function function) {
  benchmark::RegisterBenchmark(name.c_str(), function)
      ->UseManualTime()
      ->Iterations(iterations)
      ->Unit(benchmark::kMillisecond);
}

template <typename Function>
void AddOn(const Layout& layout, const std::string& name, int iterations, Function function) {
  Add(layout.label + "/" + name, iterations, [layout, function](benchmark::State& state) {
    if (UseNetwork(layout, state)) function(state);
  });
}

}  // namespace searchlab
