// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/SpawnProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>

#include <algorithm>

extern char** environ;

namespace platform::host {
namespace {

// posix_spawn's attributes and file actions, released on every path.
struct SpawnSetup {
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

int SpawnProgram(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<InheritedDescriptor>& descriptors, pid_t& child,
                 ProcessGroup group) {
  SpawnSetup setup;
  sigset_t signals;
  ::sigemptyset(&signals);
  ::posix_spawnattr_setsigmask(&setup.attributes, &signals);
  ::sigfillset(&signals);
  ::posix_spawnattr_setsigdefault(&setup.attributes, &signals);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (group == ProcessGroup::Own) {
    ::posix_spawnattr_setpgroup(&setup.attributes, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  ::posix_spawnattr_setflags(&setup.attributes, flags);
  int highest = 2;
  for (int standard = 0; standard < 3; ++standard) {
    const bool handed = std::any_of(descriptors.begin(), descriptors.end(),
                                    [&](const InheritedDescriptor& given) { return given.child == standard; });
    if (!handed)
      ::posix_spawn_file_actions_addopen(&setup.actions, standard, "/dev/null",
                                         standard == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  for (const InheritedDescriptor& given : descriptors) {
    // A dup2 onto the same number would keep its close-on-exec flag: the caller hands a
    // descriptor whose number differs from the child's.
    if (given.parent == given.child) return EINVAL;
    ::posix_spawn_file_actions_adddup2(&setup.actions, given.parent, given.child);
    highest = std::max(highest, given.child);
  }
  ::posix_spawn_file_actions_addclosefrom_np(&setup.actions, highest + 1);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  return ::posix_spawn(&child, program.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
}

}  // namespace platform::host
