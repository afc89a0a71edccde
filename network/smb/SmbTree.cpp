// SPDX-License-Identifier: GPL-3.0-or-later
#include <libsmbclient.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

#include "base/AsciiCase.h"
#include "platform/Errors.h"
#include "platform/UncPath.h"
#include "network/discovery/DirectorySource.h"
#include "network/discovery/DnsSdSource.h"
#include "network/discovery/ServerMerge.h"
#include "network/discovery/WsDiscoverySource.h"
#include "network/kerberos/Kerberos.h"
#include "network/smb/SmbBackend.h"

namespace platform::smb {
namespace {

constexpr const char* kProviderKey = "provider";
constexpr const char* kWorkgroupKey = "workgroup:";

// One level of the tree, read completely when it is opened and handed out entry by entry.
class ListCursor : public EnumCursor {
 public:
  explicit ListCursor(std::vector<NetEntry> entries) : entries_(std::move(entries)) {}
  CallStatus Next(NetEntry& entry) override {
    if (next_ >= entries_.size()) return {ERROR_NO_MORE_ITEMS, ERROR_NO_MORE_ITEMS, std::nullopt};
    entry = entries_[next_++];
    return {};
  }

 private:
  std::vector<NetEntry> entries_;
  size_t next_ = 0;
};

NetEntry MakeEntry(uint32_t displayType, uint32_t usage, std::string remoteName,
                   std::string comment, std::string key) {
  NetEntry entry;
  entry.type = displayType == RESOURCEDISPLAYTYPE_SHARE ? RESOURCETYPE_DISK : RESOURCETYPE_ANY;
  entry.displayType = displayType;
  entry.usage = usage;
  entry.remoteName = std::move(remoteName);
  entry.comment = std::move(comment);
  entry.provider = gate::kProviderName;
  entry.backendKey = std::move(key);
  return entry;
}

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// A server below its workgroup, as the tree shows it.
NetEntry ServerEntry(const DiscoveredServer& server) {
  return MakeEntry(RESOURCEDISPLAYTYPE_SERVER, RESOURCEUSAGE_CONTAINER, "\\\\" + server.name,
                   server.comment, {});
}

}  // namespace

namespace {

// A source whose answer is also handed on the moment it is in.
class Announced : public discovery::ServerSource {
 public:
  Announced(discovery::ServerSource& source, const std::function<void(const SourceAnswer&)>& answered)
      : source_(source), answered_(answered) {}
  SourceAnswer Ask() override {
    SourceAnswer answer = source_.Ask();
    if (answered_) answered_(answer);
    return answer;
  }

 private:
  discovery::ServerSource& source_;
  const std::function<void(const SourceAnswer&)>& answered_;
};

// The order in which the survey merges discovery's answers, which decides a server's spelling.
constexpr const char* kDiscoveryOrder[] = {discovery::kSourceWsDiscovery, discovery::kSourceDnsSd,
                                           discovery::kSourceDirectory};

}  // namespace

class SmbBackend::Arrivals {
 public:
  // Without `arrived`, the browsed servers are collected for Collected() and nothing else is
  // handed on. With it, a server is handed on once the directory has answered (when it is
  // asked), since the work on a server lists the shares that the directory publishes for it.
  Arrivals(SmbBackend& backend, ServerArrived arrived, bool directoryAsked)
      : backend_(backend), arrived_(std::move(arrived)), directoryIn_(!arrived_ || !directoryAsked) {}

  void Browsed(const std::vector<DiscoveredServer>& servers) {
    std::lock_guard lock(mutex_);
    for (const DiscoveredServer& server : servers) browsed_.push_back(server);
    HandOn();
  }

  void Answered(const SourceAnswer& answer) {
    if (!arrived_) return;
    std::lock_guard lock(mutex_);
    answers_.push_back(answer);
    if (answer.report.source == discovery::kSourceDirectory) directoryIn_ = true;
    HandOn();
  }

  // Discovery could not start: no directory will answer.
  void WithoutDiscovery() {
    std::lock_guard lock(mutex_);
    directoryIn_ = true;
    HandOn();
  }

  // Every workgroup's servers are browsed. A server that discovery also found is the walk's as
  // browsing names it (with its comment): discovery's servers wait for this.
  void BrowseOver() {
    std::lock_guard lock(mutex_);
    browseOver_ = true;
    HandOn();
  }

  std::vector<NetEntry> Collected() {
    std::lock_guard lock(mutex_);
    return std::move(collected_);
  }

 private:
  // Under the lock.
  void HandOn() {
    if (!directoryIn_) return;
    for (const DiscoveredServer& server : browsed_) Arrive(server);
    browsed_.clear();
    if (!browseOver_ || answers_.size() == announced_) return;
    announced_ = answers_.size();
    std::vector<SourceAnswer> ordered;
    for (const char* source : kDiscoveryOrder)
      for (const SourceAnswer& answer : answers_)
        if (answer.report.source == source) ordered.push_back(answer);
    // What the survey will adopt at its end, as far as it is in: the work on a server that only
    // discovery found passes the gate by the address it answered from, and lists its published
    // shares.
    const std::vector<DiscoveredServer> merged =
        discovery::MergeAnswers(ordered, backend_.settings_.workgroup).servers;
    backend_.Know(merged);
    for (const DiscoveredServer& server : merged) Arrive(server);
  }

  // A server that an earlier source named already is the walk's under that name.
  void Arrive(const DiscoveredServer& server) {
    const size_t before = named_.size();
    discovery::MergeServers(named_, {server});
    if (named_.size() == before) return;
    if (arrived_)
      arrived_(ServerEntry(server));
    else
      collected_.push_back(ServerEntry(server));
  }

  SmbBackend& backend_;
  ServerArrived arrived_;
  std::mutex mutex_;
  bool directoryIn_;
  bool browseOver_ = false;
  std::vector<DiscoveredServer> browsed_;
  std::vector<SourceAnswer> answers_;
  size_t announced_ = 0;
  std::vector<DiscoveredServer> named_;
  std::vector<NetEntry> collected_;
};

std::vector<SourceAnswer> SmbBackend::AskDiscovery(const std::function<void(const SourceAnswer&)>& answered) {
  discovery::DiscoveryOptions options;
  if (options_.discoveryWindowMilliseconds > 0) {
    options.windowMilliseconds = options_.discoveryWindowMilliseconds;
    options.closeWhenSettled = false;
  }
  discovery::WsDiscoverySource wsDiscovery(options);
  discovery::DnsSdSource dnsSd(options);
  discovery::DirectorySource directory(DirectoryOptions());
  Announced announcedWsDiscovery(wsDiscovery, answered);
  Announced announcedDnsSd(dnsSd, answered);
  Announced announcedDirectory(directory, answered);
  return discovery::AskTogether({&announcedWsDiscovery, &announcedDnsSd, &announcedDirectory});
}

discovery::DirectoryOptions SmbBackend::DirectoryOptions() {
  // The directory is read with the user's own ticket: without a valid one it refuses the search,
  // and it is not asked.
  discovery::DirectoryOptions options;
  const kerberos::CacheReport cache = kerberos::InspectDefaultCache();
  if (cache.state == kerberos::TicketState::Valid)
    options.realm = cache.realm;
  else if (cache.state == kerberos::TicketState::Expired)
    options.notAskedReason = "the Kerberos ticket of " + cache.principal + " has expired";
  return options;
}

void SmbBackend::Adopt(const std::vector<SourceAnswer>& answers) {
  // A survey without discovery (switched off, or no thread to run it) leaves what it knew.
  bool discoveryAnswered = false;
  for (const SourceAnswer& answer : answers)
    discoveryAnswered = discoveryAnswered || answer.report.source != discovery::kSourceNetBios;
  if (!discoveryAnswered) return;
  Know(discovery::MergeAnswers(answers, settings_.workgroup).servers);
  std::lock_guard lock(discoveredMutex_);
  lastDiscovery_ = std::chrono::steady_clock::now();
  discoveredOnce_ = true;
}

void SmbBackend::Know(const std::vector<DiscoveredServer>& servers) {
  for (const DiscoveredServer& server : servers) gate_->Learn(server.name, server.address);
  std::lock_guard lock(discoveredMutex_);
  discovered_ = servers;
}

SmbBackend::SurveyInProgress SmbBackend::StartSurvey(const std::shared_ptr<Arrivals>& arrivals) {
  SurveyInProgress progress;
  // Discovery's window runs beside the browse, so that the two cost the longer of them.
  if (options_.discovery == gate::ServerDiscovery::LocalLink) {
    try {
      progress.discovered = std::async(std::launch::async, [this, arrivals] {
        return AskDiscovery([&arrivals](const SourceAnswer& answer) {
          if (arrivals) arrivals->Answered(answer);
        });
      });
      // A window that is open counts as one just taken: a name that the gate cannot find
      // meanwhile (a server worked on early) is not found, as it would not be once the window has
      // closed, instead of opening a second window of its own.
      std::lock_guard lock(discoveredMutex_);
      lastDiscovery_ = std::chrono::steady_clock::now();
      discoveredOnce_ = true;
    } catch (const std::system_error&) {
      // No thread to spare: the browse alone answers.
      if (arrivals) arrivals->WithoutDiscovery();
    }
  }
  if (!arrivals) {
    progress.netbios = netbios_.Ask();
    return progress;
  }
  // Each workgroup's servers are one short browse: their listings, proofs and probes can run
  // while discovery is still listening. The configured workgroup's are browsed beside the
  // workgroup list, whose browse waits on after the master has answered, and the others' all at
  // once when the list is in.
  std::optional<BrowsedWorkgroup> configured;
  std::vector<std::string> beside;
  if (!settings_.workgroup.empty()) beside.push_back(settings_.workgroup);
  progress.netbios = netbios_.AskWithServersOf(
      beside, [&](size_t, int error, std::vector<DiscoveredServer>& servers) {
        arrivals->Browsed(servers);
        configured = BrowsedWorkgroup{settings_.workgroup, error, std::move(servers)};
      });
  std::vector<std::string> others;
  for (const SurveyedWorkgroup& workgroup : progress.netbios.workgroups) {
    if (!configured || !EqualIgnoringAsciiCase(workgroup.name, configured->name)) {
      others.push_back(workgroup.name);
      continue;
    }
    // Named as the workgroup list names it, as a browse of the listed name would have.
    BrowsedWorkgroup browsed = *configured;
    browsed.name = workgroup.name;
    for (DiscoveredServer& server : browsed.servers) server.workgroup = workgroup.name;
    progress.browsed.push_back(std::move(browsed));
  }
  netbios_.ServersInAll(others, [&](size_t place, int error, std::vector<DiscoveredServer>& servers) {
    arrivals->Browsed(servers);
    progress.browsed.push_back({others[place], error, std::move(servers)});
  });
  arrivals->BrowseOver();
  return progress;
}

SourceSurvey SmbBackend::FinishSurvey(SurveyInProgress progress) {
  SourceSurvey survey;
  survey.taken = true;
  survey.answers.push_back(std::move(progress.netbios));
  survey.browsed = std::move(progress.browsed);
  if (progress.discovered.valid())
    for (SourceAnswer& answer : progress.discovered.get()) survey.answers.push_back(std::move(answer));
  for (const SourceAnswer& answer : survey.answers) survey.lines.push_back(answer.report.summary + "\n");
  if (options_.discovery == gate::ServerDiscovery::Off)
    survey.lines.push_back("WS-Discovery and DNS-SD: not asked\n");
  Adopt(survey.answers);
  return survey;
}

std::vector<NetEntry> SmbBackend::BeginSurvey() {
  auto arrivals = std::make_shared<Arrivals>(*this, nullptr, false);
  SurveyInProgress progress = StartSurvey(arrivals);
  std::lock_guard lock(surveyMutex_);
  begun_ = std::move(progress);
  return arrivals->Collected();
}

SourceSurvey SmbBackend::SurveySources() {
  std::optional<SurveyInProgress> begun;
  {
    std::lock_guard lock(surveyMutex_);
    begun.swap(begun_);
  }
  return FinishSurvey(begun ? std::move(*begun) : StartSurvey());
}

SourceSurvey SmbBackend::SurveyAsServersArrive(const ServerArrived& arrived) {
  const bool discovering = options_.discovery == gate::ServerDiscovery::LocalLink;
  auto arrivals = std::make_shared<Arrivals>(*this, arrived, discovering);
  // Discovery's threads have ended when the survey is finished: nothing arrives after.
  return FinishSurvey(StartSurvey(arrivals));
}

void SmbBackend::UseSurvey(SourceSurvey survey) {
  // A survey taken elsewhere (another backend asked the sources) teaches this one too.
  if (survey.taken) Adopt(survey.answers);
  std::lock_guard lock(surveyMutex_);
  surveyInUse_ = std::move(survey);
}

CallStatus SmbBackend::OpenWorkgroups(const SourceSurvey& survey, std::vector<NetEntry>& entries) {
  const discovery::DiscoveryResult merged = discovery::MergeAnswers(survey.answers, settings_.workgroup);
  for (const SurveyedWorkgroup& workgroup : discovery::MergeWorkgroups(survey.answers, merged.servers))
    entries.push_back(MakeEntry(RESOURCEDISPLAYTYPE_DOMAIN, RESOURCEUSAGE_CONTAINER, workgroup.name,
                                workgroup.comment, kWorkgroupKey + workgroup.name));
  if (!entries.empty()) return {};
  // An answer without a single workgroup says as little as no answer: the user is told why.
  std::string more;
  int error = 0;
  for (const SourceAnswer& answer : survey.answers) {
    if (answer.report.source == discovery::kSourceNetBios) error = answer.error;
    else more += "; " + answer.report.summary;
  }
  return netbios_.Failure(error != 0 ? error : ENOENT, "workgroup", more);
}

CallStatus SmbBackend::OpenServers(const std::string& workgroup, std::vector<NetEntry>& entries) {
  std::vector<DiscoveredServer> servers;
  int error = 0;
  if (!BrowsedInSurvey(workgroup, servers, error)) error = netbios_.ServersIn(workgroup, servers);
  std::vector<DiscoveredServer> discovered;
  {
    std::lock_guard lock(discoveredMutex_);
    discovered = discovery::ServersInWorkgroup(discovered_, workgroup);
  }
  if (error != 0 && discovered.empty())
    return netbios_.Failure(error, "server in workgroup " + workgroup, {});
  discovery::MergeServers(servers, discovered);
  for (const DiscoveredServer& server : servers) entries.push_back(ServerEntry(server));
  return {};
}

bool SmbBackend::BrowsedInSurvey(const std::string& workgroup, std::vector<DiscoveredServer>& servers,
                                 int& error) {
  std::lock_guard lock(surveyMutex_);
  if (!surveyInUse_.taken) return false;
  for (const BrowsedWorkgroup& browsed : surveyInUse_.browsed) {
    if (!EqualIgnoringAsciiCase(browsed.name, workgroup)) continue;
    servers = browsed.servers;
    error = browsed.error;
    return true;
  }
  return false;
}

CallStatus SmbBackend::OpenShares(const std::string& server, std::vector<NetEntry>& entries) {
  std::vector<DirectoryEntry> shares;
  const uint32_t error = ListShares(server, shares);
  const std::vector<std::string> published = PublishedShares(server);
  if (error != ERROR_SUCCESS && published.empty()) {
    // A name that no method found: the provider's extended error says how it was looked for.
    const std::string report = error == ERROR_BAD_NETPATH ? gate_->NotFoundReport(server) : std::string();
    if (report.empty()) return {error, error, std::nullopt};
    return {error, ERROR_EXTENDED_ERROR,
            ExtendedError{error, "The name " + server + " was not found; looked up by " + report,
                          gate::kProviderName, false}};
  }
  const auto add = [&](const std::string& share, const std::string& comment) {
    entries.push_back(MakeEntry(RESOURCEDISPLAYTYPE_SHARE, RESOURCEUSAGE_CONNECTABLE,
                                "\\\\" + server + "\\" + share, comment, {}));
  };
  // As the network browser shows them: disk shares only, hidden ($) shares left out.
  for (const DirectoryEntry& share : shares)
    if (share.type == SMBC_FILE_SHARE && !share.name.empty() && share.name.back() != '$')
      add(share.name, share.comment);
  // A share that the directory publishes is searched even when the listing hides or refuses it.
  for (const std::string& share : published) {
    const bool listed = std::any_of(shares.begin(), shares.end(), [&](const DirectoryEntry& entry) {
      return entry.type == SMBC_FILE_SHARE && EqualIgnoringAsciiCase(entry.name, share) && share.back() != '$';
    });
    if (!listed) add(share, {});
  }
  return {};
}

std::vector<std::string> SmbBackend::PublishedShares(const std::string& server) {
  std::lock_guard lock(discoveredMutex_);
  for (const DiscoveredServer& known : discovered_)
    if (EqualIgnoringAsciiCase(known.name, server)) return known.shares;
  return {};
}

CallStatus SmbBackend::OpenEnum(const NetEntry* parent, std::unique_ptr<EnumCursor>& cursor) {
  std::vector<NetEntry> entries;
  CallStatus status;
  if (parent == nullptr) {
    // A new walk begins: what the keyring holds is asked afresh, once per server.
    credentials_.BeginSearch();
    logons_.Forget();
    entries.push_back(MakeEntry(RESOURCEDISPLAYTYPE_NETWORK, RESOURCEUSAGE_CONTAINER,
                                gate::kProviderName, {}, kProviderKey));
  } else if (parent->backendKey == kProviderKey ||
             (parent->backendKey.empty() && parent->displayType == RESOURCEDISPLAYTYPE_NETWORK)) {
    SourceSurvey survey;
    {
      std::lock_guard lock(surveyMutex_);
      survey = surveyInUse_;
    }
    status = OpenWorkgroups(survey.taken ? survey : SurveySources(), entries);
  } else if (StartsWith(parent->backendKey, kWorkgroupKey)) {
    status = OpenServers(parent->backendKey.substr(std::strlen(kWorkgroupKey)), entries);
  } else if (parent->backendKey.empty() && parent->displayType == RESOURCEDISPLAYTYPE_DOMAIN) {
    status = OpenServers(parent->remoteName, entries);
  } else if (parent->backendKey.empty() && parent->displayType == RESOURCEDISPLAYTYPE_SERVER) {
    status = OpenShares(std::string(ServerOfName(parent->remoteName)), entries);
  } else {
    status = {ERROR_NOT_CONTAINER, ERROR_NOT_CONTAINER, std::nullopt};
  }
  if (status.result != ERROR_SUCCESS) return status;
  cursor = std::make_unique<ListCursor>(std::move(entries));
  return {};
}

}  // namespace platform::smb
