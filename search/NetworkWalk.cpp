// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdint>

#include "app/LocatorApp.h"
#include "app/Logs.h"
#include "platform/Errors.h"
#include "platform/Format.h"
#include "platform/LastError.h"
#include "search/NetSearchJob.h"

namespace {

constexpr uint32_t kBatchBufferSize = 6400;
constexpr uint32_t kAsManyAsFit = 0xFFFFFFFFu;
constexpr int kDescriptionSize = 2048;

const char* TypeLabel(uint32_t displayType) {
  switch (displayType) {
    case platform::RESOURCEDISPLAYTYPE_GENERIC:
      return "generic";
    case platform::RESOURCEDISPLAYTYPE_DOMAIN:
      return "domain";
    case platform::RESOURCEDISPLAYTYPE_SERVER:
      return "server";
    case platform::RESOURCEDISPLAYTYPE_SHARE:
      return "share";
    default:
      return "unknown";
  }
}

bool IsContainer(const platform::NetResource& entry) {
  return (entry.usage & platform::RESOURCEUSAGE_CONTAINER) != 0;
}

// The provider may leave a name out; it is then listed and handed on as empty.
const char* Text(const char* value) { return value != nullptr ? value : ""; }

// A share is \\SERVER\SHARE: a further backslash is part of a share name that no UNC path can
// carry, and a probe below it would look into another share.
bool NamesMoreThanAShare(const std::string& remoteName) {
  if (remoteName.compare(0, 2, "\\\\") != 0) return false;
  const size_t afterServer = remoteName.find('\\', 2);
  return afterServer != std::string::npos && remoteName.find('\\', afterServer + 1) != std::string::npos;
}

}  // namespace

bool CNetSearchJob::WalkNetwork(int depth, const platform::NetResource* parent) {
  platform::NetworkProvider& provider = AfxGetLocatorApp()->System().Provider();
  platform::EnumHandle handle = nullptr;
  const uint32_t opened = provider.OpenEnum(platform::RESOURCE_GLOBALNET,
                                            platform::RESOURCETYPE_ANY, 0, parent, &handle);
  if (opened == platform::ERROR_ACCESS_DENIED) {
    AppendServersLog(
        platform::Format("%-6.6s %-4.4s%*s  Error 5 -- access denied\n", "", "", depth * 2, ""));
    return false;
  }
  if (opened != 0) {
    const uint32_t lastError = platform::GetLastError();
    AppendServersLog(platform::Format("WNOE(): rc = %lu, gle = %lu\n",
                                      static_cast<unsigned long>(opened),
                                      static_cast<unsigned long>(lastError)));
    if (lastError == platform::ERROR_EXTENDED_ERROR) ReportExtendedError();
    return false;
  }

  // The records of a batch, and the strings they point to, must stay put while a nested level
  // reads its own batch, so every level has its own buffer.
  alignas(platform::NetResource) unsigned char buffer[kBatchBufferSize];
  uint32_t status = 0;
  while (!IsAbandoned()) {
    uint32_t count = kAsManyAsFit;
    uint32_t bufferSize = kBatchBufferSize;
    status = provider.EnumResource(handle, &count, buffer, &bufferSize);
    if (status != 0) break;
    const auto* entries = reinterpret_cast<const platform::NetResource*>(buffer);
    const uint32_t fit = kBatchBufferSize / sizeof(platform::NetResource);
    for (uint32_t index = 0; index < count && index < fit && !IsAbandoned(); ++index) {
      const platform::NetResource& entry = entries[index];
      const char* remoteName = Text(entry.remoteName);
      const std::string shownName = EscapeControlBytes(remoteName);
      AppendServersLog(platform::Format("%-6.6s %-4.4s%*s  %s (%s)\n", TypeLabel(entry.displayType),
                                        IsContainer(entry) ? "container" : "", depth * 2, "",
                                        shownName.c_str(), EscapeControlBytes(Text(entry.provider)).c_str()));
      if (entry.displayType == platform::RESOURCEDISPLAYTYPE_SERVER) {
        if (!ListServerShares(remoteName) && !IsAbandoned()) AcceptCandidate(remoteName);
      } else if (entry.displayType == platform::RESOURCEDISPLAYTYPE_SHARE) {
        if (NamesMoreThanAShare(remoteName))
          AppendServersLog("Left out of probes: " + shownName + " names more than a server and a share\n");
        else
          AcceptCandidate(remoteName);
      }
      if (!IsContainer(entry) || IsAbandoned()) continue;
      if (depth >= kMaxDepth) {
        AppendServersLog(
            platform::Format("Not descending below depth %d: %s\n", kMaxDepth, shownName.c_str()));
        continue;
      }
      WalkNetwork(depth + 1, &entry);
    }
  }
  if (status != 0 && status != platform::ERROR_NO_MORE_ITEMS) {
    const uint32_t lastError = platform::GetLastError();
    AppendServersLog(platform::Format("WNER(): rc = %lu, gle = %lu\n",
                                      static_cast<unsigned long>(status),
                                      static_cast<unsigned long>(lastError)));
    if (lastError == platform::ERROR_EXTENDED_ERROR) ReportExtendedError();
  }
  provider.CloseEnum(handle);
  return true;
}

void CNetSearchJob::ReportExtendedError() {
  uint32_t code = 0;
  char description[kDescriptionSize] = "";
  char providerName[kDescriptionSize] = "";
  platform::NetworkProvider& provider = AfxGetLocatorApp()->System().Provider();
  if (provider.GetLastExtendedError(&code, description, kDescriptionSize, providerName,
                                    kDescriptionSize) != 0)
    return;
  description[kDescriptionSize - 1] = '\0';
  providerName[kDescriptionSize - 1] = '\0';
  AppendServersLog(platform::Format("Error %lu (\"%s\") reported by \"%s\".\n",
                                    static_cast<unsigned long>(code),
                                    EscapeControlBytes(description).c_str(),
                                    EscapeControlBytes(providerName).c_str()));
}
