// SPDX-License-Identifier: GPL-3.0-or-later
#include "smb/TimedBackend.h"

#include "base/TextConversion.h"

namespace smbtest {

template <typename Call>
auto TimedBackend::Time(const std::string& name, Call call) {
  const std::string prefix = "\\\\" + host_;
  const bool mine = name.compare(0, prefix.size(), prefix) == 0 &&
                    (name.size() == prefix.size() || name[prefix.size()] == '\\');
  const auto started = std::chrono::steady_clock::now();
  auto result = call();
  if (mine) {
    milliseconds_ += static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - started)
                                           .count());
    ++calls_;
  }
  return result;
}

platform::CallStatus TimedBackend::OpenEnum(const platform::NetEntry* parent,
                                            std::unique_ptr<platform::EnumCursor>& cursor) {
  return Time(parent ? parent->remoteName : std::string(),
              [&] { return ForwardingBackend::OpenEnum(parent, cursor); });
}

platform::CallStatus TimedBackend::ShareEnumNT(const std::u16string& server, uint32_t resumeHandle,
                                               platform::ShareBatchNT& batch) {
  return Time(platform::NarrowFromWide(server),
              [&] { return ForwardingBackend::ShareEnumNT(server, resumeHandle, batch); });
}

platform::CallStatus TimedBackend::ShareEnum9x(const std::string& server,
                                               platform::ShareBatch9x& batch) {
  return Time(server, [&] { return ForwardingBackend::ShareEnum9x(server, batch); });
}

uint32_t TimedBackend::FindFirst(const std::string& uncPattern) {
  return Time(uncPattern, [&] { return ForwardingBackend::FindFirst(uncPattern); });
}

}  // namespace smbtest
