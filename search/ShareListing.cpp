// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "app/LocatorApp.h"
#include "app/Logs.h"
#include "platform/Errors.h"
#include "base/Format.h"
#include "base/TextConversion.h"
#include "platform/UncPath.h"
#include "search/NetSearchJob.h"
#include "search/WalkNames.h"

namespace {

constexpr uint32_t kNtListLevel = 0;
constexpr int16_t k9xListLevel = 50;

template <typename Proc>
const Proc* LookUp(const platform::Library& library, const char* name) {
  return static_cast<const Proc*>(library.GetProcAddress(name));
}

std::string LeftOutLine(const std::string& server, const std::string& share) {
  return "Left out of proofs and probes: share name \"" + EscapeControlBytes(share) + "\" of " +
         EscapeControlBytes(server) + " cannot be a UNC component\n";
}

std::string ShareName(const platform::ShareInfo0& record) {
  if (record.netname == nullptr) return {};
  return platform::NarrowFromWide(record.netname);
}

}  // namespace

// One share of either listing: a name that cannot be a UNC component is only logged.
bool CNetSearchJob::ProveShare(const std::string& server, const std::string& name) {
  if (!platform::IsUncComponent(name)) {
    AppendServersLog(LeftOutLine(server, name));
    return false;
  }
  const std::string path = SharePath(server, name);
  AppendServersLog(platform::Format("Looking at directory: %s \n", EscapeControlBytes(path).c_str()));
  if (!AfxGetLocatorApp()->ValidateLocation(path)) return false;
  AddResult(path);
  return true;
}

bool CNetSearchJob::ListServerShares(std::string server) {
  return m_nPlatformId == 2 ? ListSharesNT(std::move(server)) : ListShares9x(std::move(server));
}

bool CNetSearchJob::ListSharesNT(std::string server) {
  // Without the library or its functions the listing has nothing to say, and the server goes on
  // to the probe like one whose listing found nothing.
  std::unique_ptr<platform::Library> library =
      AfxGetLocatorApp()->System().Shares().LoadLibrary("netapi32.dll");
  if (!library) return false;
  const auto* shareEnum = LookUp<platform::NetShareEnumNTProc>(*library, "NetShareEnum");
  const auto* bufferFree = LookUp<platform::NetApiBufferFreeProc>(*library, "NetApiBufferFree");
  if (shareEnum == nullptr || bufferFree == nullptr) return false;

  bool found = false;
  uint32_t resumeHandle = 0;
  const std::u16string wideServer = platform::WideFromNarrow(server);
  uint32_t status = 0;
  do {
    uint8_t* buffer = nullptr;
    uint32_t entriesRead = 0;
    uint32_t totalEntries = 0;
    status = (*shareEnum)(wideServer.c_str(), kNtListLevel, &buffer, platform::MAX_PREFERRED_LENGTH,
                          &entriesRead, &totalEntries, &resumeHandle);
    if (status != 0 && status != platform::ERROR_MORE_DATA) {
      // The service's status is a signed 32-bit value, whatever the width of long here.
      WriteStandardOutput(
          platform::Format("Error: %ld\n", static_cast<long>(static_cast<int32_t>(status))));
      break;
    }
    const auto* records = reinterpret_cast<const platform::ShareInfo0*>(buffer);
    for (uint32_t index = 0; records != nullptr && index < entriesRead && !IsAbandoned(); ++index) {
      if (ProveShare(server, ShareName(records[index]))) found = true;
    }
    if (buffer != nullptr) (*bufferFree)(buffer);
    // "More data" that brings no names makes no progress: asking again would never end.
    if (status == platform::ERROR_MORE_DATA && entriesRead == 0) break;
  } while (status == platform::ERROR_MORE_DATA && !IsAbandoned());
  return found;
}

bool CNetSearchJob::ListShares9x(std::string server) {
  std::unique_ptr<platform::Library> library =
      AfxGetLocatorApp()->System().Shares().LoadLibrary("svrapi.dll");
  if (!library) return false;
  const auto* shareEnum = LookUp<platform::NetShareEnum9xProc>(*library, "NetShareEnum");
  if (shareEnum == nullptr) return false;

  std::unique_ptr<char[]> buffer(new (std::nothrow) char[k9xBufferSize]);
  if (!buffer) {
    // No buffer to hand the service and no records to read: the probe gets the server instead.
    WriteStandardOutput("No memory\n");
    return false;
  }
  bool found = false;
  int handled = 0;
  uint16_t entriesRead = 0;
  uint16_t entriesAvailable = 0;
  const uint32_t status = (*shareEnum)(server.c_str(), k9xListLevel, buffer.get(), k9xBufferSize,
                                       &entriesRead, &entriesAvailable);
  if (status != 0 && status != platform::ERROR_MORE_DATA) {
    AppendServersLog(
        platform::Format("A system error has occurred: %d\n", static_cast<int>(status)));
    return false;
  }
  // A service that claims more records than the buffer holds is read no further than its end.
  const uint16_t records = entriesRead < k9xRecordsThatFit ? entriesRead : k9xRecordsThatFit;
  for (uint16_t index = 0; index < records; ++index) {
    if (IsAbandoned()) return false;
    platform::ShareInfo50 record;
    std::memcpy(&record, buffer.get() + index * sizeof record, sizeof record);
    const std::string name(record.netname, strnlen(record.netname, sizeof record.netname));
    ++handled;
    if (ProveShare(server, name)) found = true;
  }
  if (entriesRead < entriesAvailable || status == platform::ERROR_MORE_DATA) {
    AppendServersLog("Not all entries have been enumerated\n");
    return false;
  }
  AppendServersLog(platform::Format("\nTotal of %d entries enumerated\n", handled));
  return found;
}
