// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Credentials.h"
#include "platform/Errors.h"
#include "platform/NetResource.h"
#include "platform/SourceSurvey.h"

// The network as one source presents it: the tree of providers, domains, servers and shares, the
// share lists of servers in both service forms, and file lookup on UNC paths. A backend answers
// in plain values; NetworkProvider and ShareService turn those answers into the buffer-shaped
// calls that the search makes. Chosen once at start-up: the real network or a simulated one.
namespace platform {

struct ExtendedError {
  uint32_t code = 0;
  std::string description;
  std::string provider;
  // The provider's error query itself fails (nothing is delivered).
  bool queryFails = false;
};

// The outcome of one call: its result code, the thread's last error that it leaves, and the
// provider's extended error when the last error is ERROR_EXTENDED_ERROR.
struct CallStatus {
  uint32_t result = 0;
  uint32_t lastError = 0;
  std::optional<ExtendedError> extended;
};

struct NetEntry {
  uint32_t scope = RESOURCE_GLOBALNET;
  uint32_t type = RESOURCETYPE_ANY;
  uint32_t displayType = RESOURCEDISPLAYTYPE_GENERIC;
  uint32_t usage = 0;
  std::string localName;
  std::string remoteName;
  std::string comment;
  std::string provider;
  std::string backendKey;
};

// The children of one entry, read one at a time so that a long level can be handed out in
// batches and a failure can come after some entries were delivered.
class EnumCursor {
 public:
  virtual ~EnumCursor() = default;
  // Result 0: entry filled. ERROR_NO_MORE_ITEMS: the level is exhausted. kEndOfBatch: the batch
  // being filled ends here, even if it is empty. Any other result: the read fails.
  virtual CallStatus Next(NetEntry& entry) = 0;
};

constexpr uint32_t kEndOfBatch = 0xFFFF0001u;

struct ShareBatchNT {
  std::vector<std::u16string> names;
  uint32_t totalEntries = 0;
  uint32_t nextResumeHandle = 0;
};

struct ShareBatch9x {
  std::vector<std::string> names;
  // How many entries the server holds; more than names.size() marks an incomplete answer.
  uint16_t available = 0;
};

class NetworkBackend {
 public:
  virtual ~NetworkBackend() = default;

  // Opens the children of parent, or of the network's root when parent is null.
  virtual CallStatus OpenEnum(const NetEntry* parent, std::unique_ptr<EnumCursor>& cursor) = 0;

  // Result 0: every remaining share is in the batch; ERROR_MORE_DATA: more follow from
  // nextResumeHandle; any other result: an error, nothing delivered.
  virtual CallStatus ShareEnumNT(const std::u16string& server, uint32_t resumeHandle,
                                 ShareBatchNT& batch) = 0;

  // Result 0 or ERROR_MORE_DATA with the names delivered; any other result: an error.
  virtual CallStatus ShareEnum9x(const std::string& server, ShareBatch9x& batch) = 0;

  // Looks for the first entry matching a UNC pattern (* and ? in the last component).
  // Result 0 when one matches, else the cause.
  virtual uint32_t FindFirst(const std::string& uncPattern) = 0;

  // Asks the backend's own sources of servers once and says what each found: a search takes a
  // survey before its walk, writes its lines to servers.txt and hands it back with UseSurvey. A
  // backend with a single source of its own has nothing to survey.
  virtual SourceSurvey SurveySources() { return {}; }

  // The network's top level is built from this survey until the next call, instead of asking the
  // sources again; an untaken survey (the default) lets every open of that level ask them anew.
  virtual void UseSurvey(SourceSurvey /*survey*/) {}

  // The quick part of a survey, for a search that works on servers before its walk meets them:
  // starts the slower sources, asks NetBIOS browsing for the workgroups and the servers of each,
  // and returns those servers as the entries the walk will meet below their workgroups, while
  // the slower sources still answer. The SurveySources call that follows waits for them and keeps
  // what was browsed here for the workgroup levels, so nothing is browsed twice. A backend
  // without a slow source has nothing to say early.
  virtual std::vector<NetEntry> BeginSurvey() { return {}; }

  // A server that a source of the survey has just named, as the walk will meet it below its
  // workgroup.
  using ServerArrived = std::function<void(const NetEntry& server)>;
  // The whole survey, as SurveySources takes it, for a search that works on servers while the
  // slower sources still answer: every server that a source names goes to `arrived` once, as
  // soon as that source has answered and the backend knows what the work on the server will
  // find (the SMB backend: once the directory has said which shares it publishes), from this
  // thread or one of the survey's own, never after this returns. A server may arrive that the
  // walk then meets under another spelling, or not at all: its work is the caller's to drop. The
  // default hands on what BeginSurvey names, then takes the rest.
  virtual SourceSurvey SurveyAsServersArrive(const ServerArrived& arrived) {
    for (const NetEntry& server : BeginSurvey()) arrived(server);
    return SurveySources();
  }

  // How many calls the backend can serve at the same time, from different threads; 1: calls must not overlap.
  virtual int Concurrency() const { return 1; }

  // The owner of the calls on other threads is going away (the dialog closes during a search):
  // the calls in progress end now, failing with ERROR_OPERATION_ABORTED, instead of running to
  // their bounds, and so does every call from another thread that starts before ResumeCalls,
  // without reaching the network. A backend whose calls end soon on their own has nothing to do.
  virtual void AbandonCalls() {}
  // The threads of the owner that abandoned its calls have ended: calls from other threads are
  // served again.
  virtual void ResumeCalls() {}

  // Credentials that the user gave for the share that a UNC path names, used for that share for
  // the rest of the run and kept nowhere else; null forgets them. ERROR_NOT_SUPPORTED from a
  // backend whose shares need none.
  virtual uint32_t SupplyCredentials(const std::string& uncPath, const Credentials* credentials) {
    (void)uncPath;
    (void)credentials;
    return ERROR_NOT_SUPPORTED;
  }
  // Saves the credentials supplied for that share in the desktop keyring; 0 when saved.
  virtual uint32_t RememberCredentials(const std::string& uncPath) {
    (void)uncPath;
    return ERROR_NOT_SUPPORTED;
  }
  // Lines for ERROR.log that the calls made on this thread since its last take left, in their
  // order (each ends in a line feed). Every call says what it met, also what an earlier call
  // said already: whoever writes them to the log says each once.
  virtual std::vector<std::string> TakeNotices() { return {}; }
};

}  // namespace platform
