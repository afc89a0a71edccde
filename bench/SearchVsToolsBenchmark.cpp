// SPDX-License-Identifier: GPL-3.0-or-later
// A whole network search against the Samba command-line tools doing the same work, on the
// namespace network of the tests: `smbtree` for the tree and one `smbclient` call per probe.
// Also what one dead, silent or stale server costs each of them. Needs root.
//
//   SearchVsToolsBenchmark [benchmark flags]     builds the network and measures
//   SearchVsToolsBenchmark --client MODE ARG     inside the client's namespace (started by the
//                                                former): "search -", "search nodiscovery"
//                                                or "probe UNC"
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/LocatorApp.h"
#include "platform/System.h"
#include "platform/smb/SmbNetwork.h"
#include "search/NetSearchJob.h"
#include "harness/NetLab.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

smbtest::NetLab* lab = nullptr;
std::string program;

double Seconds(Clock::duration elapsed) { return std::chrono::duration<double>(elapsed).count(); }

// Inside the client's namespace: prints the seconds that the work took, then what it found.
int RunClient(const std::string& mode, const std::string& argument) {
  std::string error;
  platform::smb::SmbOptions options;
  if (argument == "nodiscovery") options.discovery = platform::smb::ServerDiscovery::Off;
  auto network = platform::smb::CreateSmbNetwork(error, options);
  if (!network) {
    std::cerr << error << "\n";
    return 1;
  }
  platform::System system(std::move(network));
  CLocatorApp app(system);
  app.m_strHomeDir = "/opt/q/Suite/Client";
  app.m_strMarker = kDefaultMarker;
  const auto started = Clock::now();
  if (mode == "search") {
    CNetSearchJob job;
    job.m_nPlatformId = 2;
    job.Run();
    std::cout << Seconds(Clock::now() - started) << " " << job.m_nCount << "\n";
  } else {
    const uint32_t result = system.Network().FindFirst(argument);
    std::cout << Seconds(Clock::now() - started) << " " << result << "\n";
  }
  return 0;
}

// The child's last line: the search itself prints "Error: 53" for the silent server before it.
std::string LastLine(const std::string& output) {
  const size_t end = output.find_last_not_of('\n');
  if (end == std::string::npos) return {};
  const size_t start = output.rfind('\n', end);
  return output.substr(start == std::string::npos ? 0 : start + 1, end + 1);
}

double ClientSeconds(const std::vector<std::string>& arguments) {
  const smbtest::CommandResult run = lab->RunInClient(arguments, 120s);
  double seconds = -1;
  std::istringstream(LastLine(run.output)) >> seconds;
  return seconds;
}

const std::string kGuest = "-Uguest%";

std::vector<std::string> Tool(std::vector<std::string> argv) {
  argv.insert(argv.begin() + 1, {"-s", lab->ClientHome() + "/.smb/smb.conf", kGuest});
  return argv;
}

void TollvaneSearch(benchmark::State& state, const std::string& variant) {
  for (auto _ : state) {
    const auto started = Clock::now();
    const double inside = ClientSeconds({program, "--client", "search", variant});
    state.SetIterationTime(Seconds(Clock::now() - started));
    state.counters["in_process_s"] = inside;
  }
}

// The same work with the tools: the tree from smbtree, then for every share its proof and for
// every server the two product folders, one smbclient each.
void ToolsSearch(benchmark::State& state) {
  for (auto _ : state) {
    const auto started = Clock::now();
    const smbtest::CommandResult tree = lab->RunInClient(
        Tool({"smbtree", "--option=client min protocol=NT1", "--option=client max protocol=NT1"}),
        120s);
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
        lab->RunInClient(Tool({"smbclient", "//" + server.substr(2) + "/" + folder, "-c", "ls *"}), 60s);
        ++calls;
      }
    }
    state.SetIterationTime(Seconds(Clock::now() - started));
    state.counters["servers"] = static_cast<double>(servers.size());
    state.counters["smbclient_calls"] = calls;
  }
}

void ProbeWithTollvane(benchmark::State& state, const std::string& host) {
  for (auto _ : state) {
    const double inside = ClientSeconds({program, "--client", "probe", "\\\\" + host + "\\Quenlith\\*"});
    state.SetIterationTime(inside);
  }
}

void ProbeWithSmbclient(benchmark::State& state, const std::string& host) {
  for (auto _ : state) {
    const auto started = Clock::now();
    lab->RunInClient(Tool({"smbclient", "//" + host + "/Quenlith", "-c", "ls *"}), 60s);
    state.SetIterationTime(Seconds(Clock::now() - started));
  }
}

void Register() {
  benchmark::RegisterBenchmark("Search/Tollvane", [](benchmark::State& state) { TollvaneSearch(state, "-"); })
      ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Search/TollvaneWithoutDiscovery",
                               [](benchmark::State& state) { TollvaneSearch(state, "nodiscovery"); })
      ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Search/SmbtreeAndSmbclient", ToolsSearch)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
  const std::pair<const char*, std::string> hosts[] = {
      {"DeadHost", lab->Address("GAMMA")},
      {"SilentHost", lab->Address("EPSILON")},
      {"StaleName", "DELTA"},
  };
  for (const auto& [label, host] : hosts) {
    benchmark::RegisterBenchmark((std::string("Probe/Tollvane/") + label).c_str(),
                                 [host = host](benchmark::State& state) { ProbeWithTollvane(state, host); })
        ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("Probe/Smbclient/") + label).c_str(),
                                 [host = host](benchmark::State& state) { ProbeWithSmbclient(state, host); })
        ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "--client") return RunClient(argv[2], argv[3]);
  if (::geteuid() != 0) {
    std::cerr << "needs root: network namespaces, a bridge and smbd\n";
    return 0;
  }
  program = std::filesystem::read_symlink("/proc/self/exe").string();
  smbtest::NetLab network(
      "TOLLNET",
      {{"ALPHA", smbtest::LabHostKind::Samba, {{"Quenlith", smbtest::ShareAccess::Guest}, {"Public", smbtest::ShareAccess::Guest}}},
       {"BETA", smbtest::LabHostKind::Samba, {{"Data", smbtest::ShareAccess::Guest}, {"Quenlit$", smbtest::ShareAccess::Guest}}},
       {"DELTA", smbtest::LabHostKind::Samba, {{"Stale", smbtest::ShareAccess::Guest}}},
       {"GAMMA", smbtest::LabHostKind::Dead, {}},
       {"EPSILON", smbtest::LabHostKind::Silent, {}}});
  std::string error;
  if (!network.Start(error)) {
    std::cerr << error << "\n";
    return 1;
  }
  lab = &network;
  smbtest::WriteFile(network.ShareDirectory("ALPHA", "Quenlith") + "/Suite/Client/WIN.version", "1");
  smbtest::WriteFile(network.ShareDirectory("BETA", "Quenlit$") + "/Suite/Client/WIN.version", "1");
  // The browse list fills about 24 s after the start: wait until the search sees all three.
  const bool ready = smbtest::WaitUntil(
      [&] {
        const smbtest::CommandResult run = network.RunInClient({program, "--client", "search", "-"}, 60s);
        double seconds = 0;
        int finds = 0;
        std::istringstream(LastLine(run.output)) >> seconds >> finds;
        if (finds >= 3) return true;
        std::this_thread::sleep_for(2s);
        return false;
      },
      120s);
  if (!ready || !network.Silence("DELTA")) {
    std::cerr << "the browse list did not fill\n";
    return 1;
  }
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
