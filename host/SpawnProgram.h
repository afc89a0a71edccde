// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

// Starting another program from a process that has threads: posix_spawn, never a fork that goes
// on running this program's code, where only async-signal-safe calls would be allowed. The child
// starts clean: no blocked or ignored signal of the parent's, standard input and output on
// /dev/null unless the caller hands it descriptors for them, and no other descriptor of the
// parent's, whatever its close-on-exec flag says.
namespace platform::host {

// A descriptor of the parent's that the child sees under another number.
struct InheritedDescriptor {
  int parent = -1;
  int child = -1;
};

// Parent: the child stays in the parent's process group, so that what ends the group ends it
// too. Own: the child leads a group of its own, so that ending that group ends whatever the
// child started in turn.
enum class ProcessGroup { Parent, Own };

// 0 with the child's id, or the errno of the failure.
[[nodiscard]] int SpawnProgram(const std::string& program, const std::vector<std::string>& arguments,
                               const std::vector<InheritedDescriptor>& descriptors, pid_t& child,
                               ProcessGroup group = ProcessGroup::Parent);

}  // namespace platform::host
