// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// Processes that the SMB tests start: commands with a bound, daemons that are stopped by PID.
namespace smbtest {

bool IsRoot();

struct CommandResult {
  int exitCode = -1;  // -1 when the command could not run or was killed
  bool timedOut = false;
  std::string output;  // standard output and standard error together
};

// Runs argv[0] (searched in PATH) with extra "NAME=value" entries in its environment, and kills
// its process group when it outlives the bound. Stops reading once the command has exited, so a
// daemon that it leaves behind holding the output does not keep the call waiting.
CommandResult RunCommand(const std::vector<std::string>& argv, std::chrono::milliseconds bound,
                         const std::vector<std::string>& environment = {},
                         const std::string& standardInput = {});

// Starts a long-running process in a session of its own, its output appended to logFile.
// -1 when it could not be started.
pid_t SpawnDaemon(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                  const std::string& logFile);

// For a child of this process: true while it has not exited (reaps it once it has).
bool IsChildRunning(pid_t child);

// True when the process's command line contains the text.
bool CommandLineMentions(pid_t pid, const std::string& text);

enum class ProcessRelation {
  // Our child, leader of its own process group: the whole group is signalled and reaped.
  ChildGroupLeader,
  // Not our child (a daemon that made its own session): signalled by PID, awaited until gone.
  Unrelated,
};

// SIGTERM, then SIGKILL when the process outlives the bound.
void StopProcess(pid_t pid, ProcessRelation relation, std::chrono::milliseconds bound);

// Polls the condition every few milliseconds until it holds or the bound has passed.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound);

}  // namespace smbtest
