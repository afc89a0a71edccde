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
// inChild, when given, runs in the child just before the exec (entering a namespace); the
// command fails with 126 when it returns false.
CommandResult RunCommand(const std::vector<std::string>& argv, std::chrono::milliseconds bound,
                         const std::vector<std::string>& environment = {},
                         const std::string& standardInput = {},
                         const std::function<bool()>& inChild = {});

// A null-terminated vector of pointers into strings that outlive it, for exec.
struct ArgumentVector {
  explicit ArgumentVector(const std::vector<std::string>& strings);
  std::vector<char*> pointers;
};

// The process's environment with the extra "NAME=value" entries in place of those of the same
// name.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& extra);

// Execs argv (searched in PATH) with the environment, descriptors above standard error closed;
// for a child between fork and exec. Builds nothing: the vectors are made before the fork.
[[noreturn]] void ExecChild(const std::vector<char*>& arguments, const std::vector<char*>& environment);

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
