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

// The provider's sources and the workgroup levels: the calls whose answers depend on what the
// sources said before, which the first helper keeps.
bool NeedsFirstHelper(const NetEntry* parent) {
  return parent != nullptr && parent->displayType != RESOURCEDISPLAYTYPE_SERVER &&
         parent->displayType != RESOURCEDISPLAYTYPE_SHARE;
}

// How many of the search's helpers start with its survey, before the browse has said how many
// servers there are: enough for a small network at once; a larger one gets the rest as soon as
// its servers are named.
constexpr size_t kHelpersAtSearchStart = 8;

// The search's helpers after its first never open a discovery window: the first one holds the
// survey's, and what it finds reaches them with their requests. A name that no method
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
      launcher_(CommandFor(options_, initializationError_)),
      dialogPool_(launcher_, 1),
      searchPool_(launcher_,
                  options_.searchHelpers != 0 ? options_.searchHelpers : SearchHelperCount(),
                  LaterSearchArguments(options_)) {
  // The dialog's helper starts beside the dialog rather than before it: a missing helper program
  // is known at once, while the helper's own start-up (libsmbclient and its context) costs the
  // dialog's first call at most.
  if (initializationError_.empty()) dialogPool_.StartAhead(1);
}

RemoteBackend::~RemoteBackend() = default;

std::vector<pid_t> RemoteBackend::HelperProcessIds() {
  std::vector<pid_t> running = dialogPool_.ProcessIds();
  for (pid_t search : searchPool_.ProcessIds()) running.push_back(search);
  return running;
}

bool RemoteBackend::ForDialog() const {
  return std::this_thread::get_id() == dialogThread_ || platform::InForegroundCallScope();
}

HelperProcess::Handed RemoteBackend::HandOver(HelperProcess& helper, Message& request) {
  HelperProcess::Handed handed = helper.HandedOver();
  {
    std::lock_guard lock(credentialsMutex_);
    for (auto held = handed.shares.begin(); held != handed.shares.end();) {
      if (supplied_.count(held->first) != 0) {
        ++held;
        continue;
      }
      request.credentials.push_back({"\\\\" + held->first, nullptr});
      held = handed.shares.erase(held);
    }
    for (const auto& [share, given] : supplied_) {
      uint64_t& held = handed.shares[share];
      if (held == given.version) continue;
      request.credentials.push_back({given.uncPath, given.credentials});
      held = given.version;
    }
  }
  request.learned = learned_.Since(handed.learned, kMaximumLearnedPerMessage);
  handed.learned += request.learned.size();
  request.verdicts = verdicts_.Since(handed.verdicts, kMaximumVerdictsPerMessage);
  handed.verdicts += request.verdicts.size();
  return handed;
}

RemoteBackend::Exchange RemoteBackend::Ask(Message& request, SlotChoice choice,
                                           const std::string& about, Message& reply) {
  HelperPool& pool = ForDialog() ? dialogPool_ : searchPool_;
  std::string why;
  HelperPool::Lease lease = pool.Take(choice, why);
  if (lease.Abandoned()) return Exchange::Abandoned;
  if (lease.Helper() != nullptr) {
    HelperProcess& helper = *lease.Helper();
    HelperProcess::Handed handed = HandOver(helper, request);
    std::function<void()> sent;
    if (options_.onRequestSent)
      sent = [&] { options_.onRequestSent(helper.ProcessId(), about); };
    const CallOutcome outcome = helper.Call(request, reply, options_.callBound, sent);
    // The messages share the password with the credentials kept here; none outlives the call.
    request.credentials.clear();
    switch (outcome) {
      case CallOutcome::Answered: {
        // A helper that knew everything before is not handed back what it told itself.
        const auto [learnedBefore, learnedAfter] = learned_.Add(reply.learned);
        if (handed.learned == learnedBefore) handed.learned = learnedAfter;
        const auto [verdictsBefore, verdictsAfter] = verdicts_.Add(reply.verdicts);
        if (handed.verdicts == verdictsBefore) handed.verdicts = verdictsAfter;
        helper.HandedOver() = std::move(handed);
        notices_.Add(std::move(reply.notices));
        return Exchange::Answered;
      }
      case CallOutcome::Interrupted: return Exchange::Abandoned;
      case CallOutcome::Ended: why = helper.EndReason(); break;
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
  const Exchange exchange = Ask(
      request, NeedsFirstHelper(parent) ? SlotChoice::First : SlotChoice::Thread, about, reply);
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
  const Exchange exchange = Ask(request, SlotChoice::Thread, NarrowFromWide(server), reply);
  if (exchange != Exchange::Answered) return FailedStatus(exchange);
  batch = std::move(reply.ntBatch);
  return reply.status;
}

CallStatus RemoteBackend::ShareEnum9x(const std::string& server, ShareBatch9x& batch) {
  Message request;
  request.kind = MessageKind::ShareEnum9x;
  request.text = server;
  Message reply;
  const Exchange exchange = Ask(request, SlotChoice::Thread, server, reply);
  if (exchange != Exchange::Answered) return FailedStatus(exchange);
  batch = std::move(reply.batch9x);
  return reply.status;
}

uint32_t RemoteBackend::FindFirst(const std::string& uncPattern) {
  Message request;
  request.kind = MessageKind::FindFirst;
  request.text = uncPattern;
  Message reply;
  const Exchange exchange = Ask(request, SlotChoice::Thread, uncPattern, reply);
  if (exchange != Exchange::Answered) return FailedStatus(exchange).result;
  return reply.number;
}

void RemoteBackend::BeginSearch() {
  searchPool_.ForgetThreads();
  searchPool_.StartAhead(kHelpersAtSearchStart);
}

void RemoteBackend::StartHelpersFor(size_t servers) {
  // One helper for each server beside the first helper, which keeps the survey.
  searchPool_.StartAhead(servers + 1);
}

std::vector<NetEntry> RemoteBackend::BeginSurvey() {
  const bool forSearch = !ForDialog();
  if (forSearch) {
    BeginSearch();
    std::lock_guard lock(surveyMutex_);
    surveyBegun_ = true;
  }
  Message request;
  request.kind = MessageKind::Survey;
  request.mode = SurveyMode::Begin;
  Message reply;
  // Nothing early when the helper is lost: the SurveySources that follows says why.
  if (Ask(request, SlotChoice::First, "the sources of servers", reply) != Exchange::Answered)
    return {};
  if (forSearch) StartHelpersFor(reply.entries.size());
  return std::move(reply.entries);
}

SourceSurvey RemoteBackend::SurveySources() {
  const bool forSearch = !ForDialog();
  if (forSearch) {
    bool begun = false;
    {
      std::lock_guard lock(surveyMutex_);
      std::swap(begun, surveyBegun_);
    }
    // After BeginSurvey the threads that work on the browsed servers are bound already.
    if (!begun) BeginSearch();
  }
  Message request;
  request.kind = MessageKind::Survey;
  request.mode = SurveyMode::Take;
  Message reply;
  const Exchange exchange = Ask(request, SlotChoice::First, "the sources of servers", reply);
  if (exchange == Exchange::Answered) {
    if (forSearch) {
      size_t servers = 0;
      for (const SourceAnswer& answer : reply.survey.answers) servers += answer.servers.size();
      StartHelpersFor(servers);
    }
    return std::move(reply.survey);
  }
  // Untaken: the top level then asks the sources itself, as it does outside a search.
  SourceSurvey lost;
  if (exchange == Exchange::Failed)
    lost.lines.push_back("The network helper ended while asking the sources of servers\n");
  return lost;
}

void RemoteBackend::UseSurvey(SourceSurvey survey) {
  // The only survey that the program holds of this backend is one that its first helper took
  // and kept: that helper is told to build its tree from it, or to drop it.
  Message request;
  request.kind = MessageKind::Survey;
  request.mode = survey.taken ? SurveyMode::Use : SurveyMode::Drop;
  Message reply;
  Ask(request, SlotChoice::First, "the sources of servers", reply);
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
    supplied_.erase(key);
    return ERROR_SUCCESS;
  }
  // No person answers the prompt for this many shares in one run; the protocol's bound on what
  // one request hands over holds with room to spare.
  if (supplied_.count(key) == 0 && supplied_.size() >= kMaximumSuppliedShares)
    return ERROR_NOT_ENOUGH_MEMORY;
  supplied_.insert_or_assign(
      key, SuppliedShare{share,
                         std::make_shared<const Credentials>(Credentials{
                             credentials->user, credentials->domain,
                             SecretText(credentials->password.View())}),
                         ++suppliedVersion_});
  return ERROR_SUCCESS;
}

uint32_t RemoteBackend::RememberCredentials(const std::string& uncPath) {
  Message request;
  request.kind = MessageKind::RememberCredentials;
  request.text = uncPath;
  if (uncPath.size() > kMaximumString) return ERROR_BAD_NETPATH;
  Message reply;
  const Exchange exchange = Ask(request, SlotChoice::Thread, uncPath, reply);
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
