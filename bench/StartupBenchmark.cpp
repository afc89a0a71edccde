// SPDX-License-Identifier: GPL-3.0-or-later
// Start to a shown dialog, and peak memory, of tollvane against a bare Qt 6 dialog built the same
// way (bench/bare-dialog), side by side in one run: the programs take turns, and each run is the
// time from posix_spawn to the X server's MapNotify of the program's first window, and the
// process's own peak resident size (the helpers it starts are processes of their own). Both run in
// a network namespace of their own with loopback only, so that Tollvane's discovery of servers
// sends nothing to a real interface (needs root), and Tollvane on its real backend: its dialog's
// network helper starts before the dialog shows.
//
// Usage: xvfb-run -a build/bench/StartupBenchmark [RUNS]
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Sample {
  double startMilliseconds = 0;
  long peakKilobytes = 0;
};

// Runs the program until its first window is mapped, lets it settle for a second (Tollvane's
// search starts meanwhile), then ends it; false when no window came within ten seconds.
bool Measure(xcb_connection_t* connection, const std::vector<std::string>& command,
             const std::vector<std::string>& environment, Sample& sample) {
  std::vector<char*> argv;
  for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> variables = environment;
  for (char** variable = environ; *variable; ++variable) variables.push_back(*variable);
  std::vector<char*> envp;
  for (const std::string& variable : variables) envp.push_back(const_cast<char*>(variable.c_str()));
  envp.push_back(nullptr);

  while (xcb_generic_event_t* stale = xcb_poll_for_event(connection)) std::free(stale);
  pid_t process = 0;
  const auto started = Clock::now();
  if (::posix_spawn(&process, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return false;
  bool mapped = false;
  const auto deadline = started + std::chrono::seconds(10);
  while (!mapped && Clock::now() < deadline) {
    pollfd ready{xcb_get_file_descriptor(connection), POLLIN, 0};
    ::poll(&ready, 1, 100);
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
      if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY && !mapped) {
        mapped = true;
        sample.startMilliseconds =
            std::chrono::duration<double, std::milli>(Clock::now() - started).count();
      }
      std::free(event);
    }
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ::kill(process, SIGTERM);
  int status = 0;
  rusage usage{};
  ::wait4(process, &status, 0, &usage);
  sample.peakKilobytes = usage.ru_maxrss;
  return mapped;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  if (::geteuid() != 0) {
    std::fprintf(stderr, "needs root: each program runs in a network namespace of its own\n");
    return 1;
  }
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection)) {
    std::fprintf(stderr, "no X display: run it under xvfb-run -a\n");
    return 1;
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(connection);

  const std::filesystem::path work = std::filesystem::temp_directory_path() / "tollvane-startup-bench";
  std::filesystem::create_directories(work / "home/.smb");
  std::filesystem::create_directories(work / "q/Suite/Client");
  std::ofstream(work / "home/.smb/smb.conf")
      << "[global]\n  name resolve order = lmhosts\n  disable netbios = yes\n";
  const std::string inNamespace = "ip link set lo up && cd \"$1\" && shift && exec \"$@\"";
  const std::vector<std::string> tollvane = {"/usr/bin/unshare", "--net", "sh", "-c", inNamespace,
                                             "sh", work.string(), TOLLVANE_PROGRAM, "-p",
                                             (work / "q/Suite/Client").string()};
  const std::vector<std::string> bare = {"/usr/bin/unshare", "--net", "sh", "-c", inNamespace,
                                         "sh", work.string(), TOLLVANE_BARE_DIALOG};
  const std::vector<std::string> environment = {"HOME=" + (work / "home").string(),
                                                "TOLLVANE_NETWORK=smb"};

  std::vector<double> tollvaneStart, bareStart, tollvanePeak, barePeak;
  for (int run = 0; run < runs + 1; ++run) {
    Sample ours, theirs;
    if (!Measure(connection, tollvane, environment, ours) ||
        !Measure(connection, bare, environment, theirs)) {
      std::fprintf(stderr, "a program showed no window within 10 s\n");
      return 1;
    }
    if (run == 0) continue;  // the first round warms the page cache for both
    tollvaneStart.push_back(ours.startMilliseconds);
    bareStart.push_back(theirs.startMilliseconds);
    tollvanePeak.push_back(static_cast<double>(ours.peakKilobytes));
    barePeak.push_back(static_cast<double>(theirs.peakKilobytes));
  }
  std::filesystem::remove_all(work);
  std::printf("runs: %d (medians)\n", runs);
  std::printf("start to shown dialog: tollvane %.1f ms, bare Qt dialog %.1f ms, ratio %.2f\n",
              Median(tollvaneStart), Median(bareStart), Median(tollvaneStart) / Median(bareStart));
  std::printf("peak resident memory:  tollvane %.0f KiB, bare Qt dialog %.0f KiB, ratio %.2f\n",
              Median(tollvanePeak), Median(barePeak), Median(tollvanePeak) / Median(barePeak));
  xcb_disconnect(connection);
  return 0;
}
