// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/remote/RemoteBackend.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/AsciiCase.h"
#include "platform/Errors.h"
#include "platform/ForegroundCalls.h"
#include "base/TextConversion.h"
#include "platform/UncPath.h"
#include "network/remote/HelperArguments.h"

namespace platform::remote {
namespace {

// A level as the helper read it, handed out again item by item.
class ReplayCursor : public EnumCursor {
 public:
  explicit ReplayCursor(std::vector<CursorItem> items) : items_(std::move(items)) {}
  CallStatus Next(NetEntry& entry) override {
    // The codec lets no level through that does not end with a final status; that status
    // stands for every read after it.
    const CursorItem& item = items_[next_];
    if (next_ + 1 < items_.size()) ++next_;
    if (item.status.result == ERROR_SUCCESS) entry = item.entry;
    return item.status;
  }

 private:
  std::vector<CursorItem> items_;
  size_t next_ = 0;
};

CallStatus Status(uint32_t result) { return {result, result, std::nullopt}; }

// The program's gate as one helper's call asks it, with the test's observer told first.
class ObservedGate : public gate::HostReachability {
 public:
  ObservedGate(gate::HostReachability& gate, const RemoteOptions& options, pid_t helper)
      : gate_(gate), options_(options), helper_(helper) {}
  uint32_t Check(const std::string& host, std::string* urlAddress) override {
    if (options_.onGateQuestion) options_.onGateQuestion(helper_, host);
    return gate_.Check(host, urlAddress);
  }
  void Learn(const std::string& name, const std::string& address) override {
    gate_.Learn(name, address);
  }
  std::string NotFoundReport(const std::string& host) override {
    return gate_.NotFoundReport(host);
  }

 private:
  gate::HostReachability& gate_;
  const RemoteOptions& options_;
  pid_t helper_;
};

// The provider's sources and the workgroup levels: the calls whose answers depend on what the
// sources said before.
bool NeedsFirstHelper(const NetEntry* parent) {
  if (parent == nullptr) return false;
  return parent->displayType != RESOURCEDISPLAYTYPE_SERVER &&
         parent->displayType != RESOURCEDISPLAYTYPE_SHARE &&
         parent->backendKey.rfind(gate::kServerKeyPrefix, 0) != 0;
}

// The server that a remote name or UNC path names ("\\NAME\share\...", or a bare "NAME").
std::string ServerOf(const std::string& name) {
  UncPath path;
  if (ParseUncPath(IsUncPath(name) ? name : "\\\\" + name, path) != ERROR_SUCCESS) return {};
  return path.server;
}

// The server of a level's parent: a server's own level or a share below it.
std::string ServerOfParent(const NetEntry* parent) {
  if (parent == nullptr) return {};
  if (parent->backendKey.rfind(gate::kServerKeyPrefix, 0) == 0)
    return parent->backendKey.substr(std::strlen(gate::kServerKeyPrefix));
  return ServerOf(parent->remoteName);
}

// The search's helpers after its first never open a discovery window: the first one holds the
// survey's, and what it finds reaches them through the program's gate. A name that no method
// finds while or shortly after that window is open is not found, as in process, instead of
// costing a window of its own in every helper that meets it.
std::vector<std::string> LaterSearchArguments(const RemoteOptions& options) {
  gate::SmbOptions network = options.network;
  network.discovery = gate::ServerDiscovery::Off;
  return FormatHelperArguments({::getpid(), network});
}

HelperCommand CommandFor(const RemoteOptions& options, std::string& error) {
  HelperCommand command;
  command.program = options.helperProgram.empty() ? FindHelperProgram() : options.helperProgram;
  if (!command.program.empty() && ::access(command.program.c_str(), X_OK) != 0)
    error = "the network helper " + command.program + " cannot be run: " + std::strerror(errno);
  else if (command.program.empty())
    error = "the network helper tollvane-network-helper was found neither beside the program nor "
            "in its libexec directory";
  command.arguments = FormatHelperArguments({::getpid(), options.network});
  command.helloBound = options.helloBound;
  return command;
}

}  // namespace

RemoteBackend::RemoteBackend(RemoteOptions options)
    : options_(std::move(options)),
      dialogThread_(std::this_thread::get_id()),
      gate_(options_.network),
      launcher_(CommandFor(options_, initializationError_)),
      dialogPool_(launcher_, 1),
      searchPool_(launcher_,
                  options_.searchHelpers != 0 ? options_.searchHelpers : SearchHelperCount(),
                  LaterSearchArguments(options_)) {
  // The dialog's helper starts beside the dialog rather than before it: a missing helper program
  // is known at once, while the helper's own start-up (libsmbclient and its context) costs the
  // dialog's first call at most.
  if (initializationError_.empty()) dialogPool_.StartAhead();
}

RemoteBackend::~RemoteBackend() = default;

std::vector<pid_t> RemoteBackend::HelperProcessIds() {
  std::vector<pid_t> running = dialogPool_.ProcessIds();
  for (pid_t search : searchPool_.ProcessIds()) running.push_back(search);
  return running;
}

RemoteBackend::Exchange RemoteBackend::Ask(const Message& request, SlotChoice choice,
                                           const std::string& about, Message& reply,
                                           const std::string& server, bool listing) {
  const bool forDialog =
      std::this_thread::get_id() == dialogThread_ || platform::InForegroundCallScope();
  HelperPool& pool = forDialog ? dialogPool_ : searchPool_;
  std::string why;
  HelperPool::Lease lease = pool.Take(choice, why, server, listing);
  if (lease.Abandoned()) return Exchange::Abandoned;
  if (lease.Helper() != nullptr) {
    ObservedGate gate(gate_, options_, lease.Helper()->ProcessId());
    std::vector<std::string> notices;
    CallOutcome outcome = HandCredentials(*lease.Helper(), gate, notices);
    if (outcome == CallOutcome::Answered)
      outcome = lease.Helper()->Call(request, reply, gate, options_.callBound, &notices);
    notices_.Add(std::move(notices));
    switch (outcome) {
      case CallOutcome::Answered: return Exchange::Answered;
      case CallOutcome::Interrupted: return Exchange::Abandoned;
      case CallOutcome::Ended: why = lease.Helper()->EndReason(); break;
    }
    std::fprintf(stderr, "tollvane: the network helper ended while asking about %s (%s); a fresh one takes its place\n",
                 about.c_str(), why.c_str());
  } else {
    std::fprintf(stderr, "tollvane: no network helper for %s: %s\n", about.c_str(), why.c_str());
  }
  return Exchange::Failed;
}

CallStatus RemoteBackend::FailedStatus(Exchange exchange) const {
  return Status(exchange == Exchange::Abandoned ? ERROR_OPERATION_ABORTED : ERROR_HELPER_STOPPED);
}

CallStatus RemoteBackend::OpenEnum(const NetEntry* parent, std::unique_ptr<EnumCursor>& cursor) {
  Message request;
  request.kind = MessageKind::OpenEnum;
  if (parent != nullptr) request.parent = *parent;
  const std::string about = parent != nullptr ? parent->remoteName : "the network";
  Message reply;
  const bool first = NeedsFirstHelper(parent);
  const Exchange exchange =
      Ask(request, first ? SlotChoice::First : SlotChoice::Any, about, reply,
          first ? std::string() : ServerOfParent(parent));
  if (exchange == Exchange::Abandoned) return FailedStatus(exchange);
  if (exchange == Exchange::Failed) {
    // The walk and the browser report an extended error in full: the user reads which
    // server's level was lost, and why.
    ExtendedError extended;
    extended.code = ERROR_HELPER_STOPPED;
    extended.description = "The network helper ended while reading " + about;
    extended.provider = gate::kProviderName;
    return {ERROR_EXTENDED_ERROR, ERROR_EXTENDED_ERROR, extended};
  }
  if (reply.status.result == ERROR_SUCCESS)
    cursor = std::make_unique<ReplayCursor>(std::move(reply.items));
  return reply.status;
}

CallStatus RemoteBackend::ShareEnumNT(const std::u16string& server, uint32_t resumeHandle,
                                      ShareBatchNT& batch) {
  Message request;
  request.kind = MessageKind::ShareEnumNT;
  request.wideText = server;
  request.number = resumeHandle;
  Message reply;
  const std::string name = NarrowFromWide(server);
  const Exchange exchange = Ask(request, SlotChoice::Any, name, reply, ServerOf(name), true);
  if (exchange != Exchange::Answered) return FailedStatus(exchange);
  batch = std::move(reply.ntBatch);
  return reply.status;
}

CallStatus RemoteBackend::ShareEnum9x(const std::string& server, ShareBatch9x& batch) {
  Message request;
  request.kind = MessageKind::ShareEnum9x;
  request.text = server;
  Message reply;
  const Exchange exchange = Ask(request, SlotChoice::Any, server, reply, ServerOf(server), true);
  if (exchange != Exchange::Answered) return FailedStatus(exchange);
  batch = std::move(reply.batch9x);
  return reply.status;
}

uint32_t RemoteBackend::FindFirst(const std::string& uncPattern) {
  Message request;
  request.kind = MessageKind::FindFirst;
  request.text = uncPattern;
  Message reply;
  const Exchange exchange = Ask(request, SlotChoice::Any, uncPattern, reply, ServerOf(uncPattern));
  if (exchange != Exchange::Answered) return FailedStatus(exchange).result;
  return reply.number;
}

std::vector<NetEntry> RemoteBackend::BeginSurvey() {
  Message request;
  request.kind = MessageKind::BeginSurvey;
  Message reply;
  // Nothing early when the helper is lost: the SurveySources that follows says why.
  if (Ask(request, SlotChoice::First, "the sources of servers", reply) != Exchange::Answered)
    return {};
  return std::move(reply.entries);
}

SourceSurvey RemoteBackend::SurveySources() {
  Message request;
  request.kind = MessageKind::SurveySources;
  Message reply;
  const Exchange exchange = Ask(request, SlotChoice::First, "the sources of servers", reply);
  if (exchange == Exchange::Answered) return std::move(reply.survey);
  // Untaken: the top level then asks the sources itself, as it does outside a search.
  SourceSurvey lost;
  if (exchange == Exchange::Failed)
    lost.lines.push_back("The network helper ended while asking the sources of servers\n");
  return lost;
}

void RemoteBackend::UseSurvey(SourceSurvey survey) {
  Message request;
  request.kind = MessageKind::UseSurvey;
  request.survey = std::move(survey);
  Message reply;
  Ask(request, SlotChoice::First, "the sources of servers", reply);
}

CallOutcome RemoteBackend::HandCredentials(HelperProcess& helper, gate::HostReachability& gate,
                                           std::vector<std::string>& notices) {
  std::vector<Message> requests;
  HelperProcess::HandedCredentials handed;
  {
    std::lock_guard lock(credentialsMutex_);
    if (helper.Handed().version == suppliedVersion_) return CallOutcome::Answered;
    handed.version = suppliedVersion_;
    for (const std::string& share : helper.Handed().shares) {
      if (supplied_.count(share) != 0) continue;
      Message forget;
      forget.kind = MessageKind::SupplyCredentials;
      forget.text = "\\\\" + share;
      requests.push_back(std::move(forget));
    }
    for (const auto& [share, given] : supplied_) {
      Message give;
      give.kind = MessageKind::SupplyCredentials;
      give.text = given.uncPath;
      give.credentials = given.credentials;
      requests.push_back(std::move(give));
      handed.shares.insert(share);
    }
  }
  for (const Message& request : requests) {
    Message reply;
    const CallOutcome outcome = helper.Call(request, reply, gate, options_.callBound, &notices);
    if (outcome != CallOutcome::Answered) return outcome;
  }
  helper.Handed() = std::move(handed);
  return CallOutcome::Answered;
}

uint32_t RemoteBackend::SupplyCredentials(const std::string& uncPath,
                                          const Credentials* credentials) {
  UncPath path;
  if (ParseUncPath(uncPath, path) != ERROR_SUCCESS || path.share.empty()) return ERROR_BAD_NETPATH;
  const std::string share = "\\\\" + path.server + "\\" + path.share;
  if (share.size() > kMaximumString) return ERROR_BAD_NETPATH;
  if (credentials != nullptr &&
      (credentials->user.size() > kMaximumString || credentials->domain.size() > kMaximumString ||
       credentials->password.Size() > kMaximumPassword))
    return ERROR_INVALID_PARAMETER;
  const std::string key = AsciiLower(path.server + "\\" + path.share);
  std::lock_guard lock(credentialsMutex_);
  if (credentials == nullptr) {
    if (supplied_.erase(key) == 0) return ERROR_SUCCESS;
  } else {
    supplied_.insert_or_assign(
        key, SuppliedShare{share, std::make_shared<const Credentials>(Credentials{
                                      credentials->user, credentials->domain,
                                      SecretText(credentials->password.View())})});
  }
  ++suppliedVersion_;
  return ERROR_SUCCESS;
}

uint32_t RemoteBackend::RememberCredentials(const std::string& uncPath) {
  Message request;
  request.kind = MessageKind::RememberCredentials;
  request.text = uncPath;
  if (uncPath.size() > kMaximumString) return ERROR_BAD_NETPATH;
  Message reply;
  const Exchange exchange = Ask(request, SlotChoice::Any, uncPath, reply);
  if (exchange != Exchange::Answered) return FailedStatus(exchange).result;
  return reply.number;
}

std::vector<std::string> RemoteBackend::TakeNotices() { return notices_.Take(); }

std::unique_ptr<NetworkBackend> CreateRemoteNetwork(std::string& error, RemoteOptions options) {
  auto backend = std::make_unique<RemoteBackend>(std::move(options));
  if (!backend->InitializationError().empty()) {
    error = backend->InitializationError();
    return nullptr;
  }
  return backend;
}

}  // namespace platform::remote
