// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdint>

#include "app/LocatorApp.h"
#include "app/Logs.h"
#include "platform/Errors.h"
#include "base/Format.h"
#include "system/NetworkLevel.h"
#include "search/NetSearchJob.h"
#include "search/WalkNames.h"

namespace {

// The walk never grows it: an entry that does not fit ends its level with a WNER line.
constexpr uint32_t kBatchBufferSize = 6400;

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

}  // namespace

platform::NetResource ResourceOf(const platform::NetEntry& entry) {
  return {entry.scope,
          entry.type,
          entry.displayType,
          entry.usage,
          entry.localName.c_str(),
          entry.remoteName.c_str(),
          entry.comment.c_str(),
          entry.provider.c_str(),
          entry.backendKey.c_str()};
}

bool CNetSearchJob::WalkNetwork(int depth, const platform::NetResource* parent) {
  platform::NetworkLevel level(AfxGetLocatorApp()->System().Provider(), kBatchBufferSize,
                               kBatchBufferSize);
  const uint32_t opened = level.Open(parent);
  if (opened == platform::ERROR_ACCESS_DENIED) {
    AppendServersLog(
        platform::Format("%-6.6s %-4.4s%*s  Error 5 -- access denied\n", "", "", depth * 2, ""));
    return false;
  }
  if (opened != 0) {
    ReportFailure("WNOE", opened, level.Failure());
    return false;
  }

  const uint32_t status = level.ReadEntries(
      [this] { return !IsAbandoned(); },
      [&](const platform::NetResource& entry) {
        AppendServersLog(platform::Format("%-6.6s %-4.4s%*s  %s (%s)\n", TypeLabel(entry.displayType),
                                          IsContainer(entry) ? "container" : "", depth * 2, "",
                                          EscapeControlBytes(Text(entry.remoteName)).c_str(),
                                          EscapeControlBytes(Text(entry.provider)).c_str()));
        if (entry.displayType == platform::RESOURCEDISPLAYTYPE_SERVER)
          SearchServer(entry, depth);
        else
          SearchEntry(entry, depth);
      });
  if (status != 0) ReportFailure("WNER", status, level.Failure());
  return true;
}

void CNetSearchJob::SearchEntry(const platform::NetResource& entry, int depth) {
  const char* remoteName = Text(entry.remoteName);
  if (entry.displayType == platform::RESOURCEDISPLAYTYPE_SERVER) {
    if (!ListServerShares(remoteName) && !IsAbandoned()) AcceptCandidate(remoteName);
  } else if (entry.displayType == platform::RESOURCEDISPLAYTYPE_SHARE) {
    if (NamesMoreThanAShare(remoteName))
      AppendServersLog("Left out of probes: " + EscapeControlBytes(remoteName) +
                       " names more than a server and a share\n");
    else
      AcceptCandidate(remoteName);
  }
  if (!IsContainer(entry) || IsAbandoned()) return;
  if (depth >= kMaxDepth) {
    AppendServersLog(platform::Format("Not descending below depth %d: %s\n", kMaxDepth,
                                      EscapeControlBytes(remoteName).c_str()));
    return;
  }
  WalkNetwork(depth + 1, &entry);
}

void CNetSearchJob::SearchServer(const platform::NetResource& server, int depth) {
  // A server met inside another server's work is part of that work.
  if (!pool_ || ServerPool::InServerWork()) {
    SearchEntry(server, depth);
    return;
  }
  // The lines that the walk's own calls left so far go before the server's in the walk's order.
  AfxGetLocatorApp()->KeepNetworkNotices();
  platform::NetEntry entry = platform::EntryFromResource(server);
  pool_->Run(entry, depth, ServerWork(entry, depth));
}

std::function<void()> CNetSearchJob::ServerWork(platform::NetEntry server, int depth) {
  return [this, server = std::move(server), depth] {
    SearchEntry(ResourceOf(server), depth);
    // What the calls after the server's last proof left waits for the next proof in the walk's
    // order, wherever that runs.
    AfxGetLocatorApp()->KeepNetworkNotices();
  };
}

void CNetSearchJob::ReportFailure(const char* call, uint32_t result,
                                  const platform::ProviderFailure& failure) {
  AppendServersLog(platform::Format("%s(): rc = %lu, gle = %lu\n", call,
                                    static_cast<unsigned long>(result),
                                    static_cast<unsigned long>(failure.lastError)));
  // Extended details are optional, so the return codes are logged first and stand alone when the
  // provider gave none.
  if (failure.extended) ReportExtendedError(*failure.extended);
}

void CNetSearchJob::ReportExtendedError(const platform::ExtendedError& error) {
  AppendServersLog(platform::Format("Error %lu (\"%s\") reported by \"%s\".\n",
                                    static_cast<unsigned long>(error.code),
                                    EscapeControlBytes(error.description).c_str(),
                                    EscapeControlBytes(error.provider).c_str()));
}
