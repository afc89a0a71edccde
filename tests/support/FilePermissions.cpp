// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FilePermissions.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// capset acts on the calling thread only, which is what keeps the change inside one test.
bool GetCapabilities(__user_cap_data_struct (&data)[2]) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return ::syscall(SYS_capget, &header, data) == 0;
}

bool SetCapabilities(__user_cap_data_struct (&data)[2]) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return ::syscall(SYS_capset, &header, data) == 0;
}

// CAP_CHOWN too: an ordinary user cannot give a file away.
constexpr unsigned kOverrides =
    (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER) | (1u << CAP_CHOWN);

}  // namespace

FilePermissionScope::FilePermissionScope() {
  __user_cap_data_struct data[2] = {};
  if (!GetCapabilities(data)) return;
  saved_[0] = data[0].effective;
  saved_[1] = data[1].effective;
  if ((data[0].effective & kOverrides) == 0) return;
  data[0].effective &= ~kOverrides;
  changed_ = SetCapabilities(data);
}

FilePermissionScope::~FilePermissionScope() {
  if (!changed_) return;
  __user_cap_data_struct data[2] = {};
  if (!GetCapabilities(data)) return;
  data[0].effective = saved_[0];
  data[1].effective = saved_[1];
  SetCapabilities(data);
}

bool CannotCreateIn(const std::string& directory) {
  const std::string probe = directory + "/.permission-probe";
  const int descriptor = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (descriptor < 0) return true;
  ::close(descriptor);
  ::unlink(probe.c_str());
  return false;
}
