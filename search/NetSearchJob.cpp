// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/NetSearchJob.h"

#include "app/LocatorApp.h"
#include "app/Logs.h"
#include "search/SearchPrefetch.h"

struct CNetSearchJob::Route {
  Route(platform::NetworkBackend& backend, WalkAhead::Rules rules, std::function<bool()> cancelled,
        std::function<bool()> abandoned)
      : prefetch(backend, std::move(rules), std::move(cancelled), std::move(abandoned)),
        provider(prefetch),
        shares(prefetch),
        files(prefetch) {}

  SearchPrefetch prefetch;
  platform::NetworkProvider provider;
  platform::ShareService shares;
  platform::FileFinder files;
};

CNetSearchJob::CNetSearchJob() = default;

CNetSearchJob::~CNetSearchJob() {
  AbandonAndWait();
  // The search's threads have ended: the calls it gave up no longer stand in the way of others.
  if (CLocatorApp* app = AfxGetLocatorApp()) app->System().Network().ResumeCalls();
}

platform::NetworkProvider& CNetSearchJob::Provider() {
  return route_ ? route_->provider : AfxGetLocatorApp()->System().Provider();
}

platform::ShareService& CNetSearchJob::Shares() {
  return route_ ? route_->shares : AfxGetLocatorApp()->System().Shares();
}

platform::FileFinder& CNetSearchJob::Files() {
  return route_ ? route_->files : AfxGetLocatorApp()->System().Files();
}

void CNetSearchJob::OnAbandoned() {
  // The calls in flight end now rather than at their bounds, so that closing the dialog during
  // a search does not wait for a slow server; the walk, told first, makes no further call.
  if (CLocatorApp* app = AfxGetLocatorApp()) app->System().Network().AbandonCalls();
}

uint32_t CNetSearchJob::Run() {
  m_nCount = 0;
  overflowReported_ = false;
  CLocatorApp* app = AfxGetLocatorApp();
  platform::NetworkBackend& system = app->System().Network();
  // A backend that serves one call at a time is walked as it always was, on this thread alone.
  if (system.Concurrency() > 1) {
    WalkAhead::Rules rules{m_nPlatformId,
                           [app](const std::string& location) { return app->CheckPath(location); },
                           kMaxDepth};
    route_ = std::make_unique<Route>(
        system, std::move(rules), [this] { return IsStopRequested() || IsAbandoned(); },
        [this] { return IsAbandoned(); });
  }
  platform::NetworkBackend& network = route_ ? route_->prefetch : system;
  // Where the network's tree is pieced together from several sources, the log first says which
  // ran and what each found, so that an empty search can be told apart from an empty network;
  // the walk's top level is then built from the same answers. Fetching ahead, the search takes
  // the survey also without a log: the servers that browsing names early are worked on while
  // the slower sources still answer.
  const bool surveyed = m_bLogServers || route_;
  if (surveyed) {
    if (route_) network.BeginSurvey();
    platform::SourceSurvey survey = network.SurveySources();
    // The lines name servers that discovery met.
    for (const std::string& line : survey.lines) AppendServersLog(EscapeLine(line));
    network.UseSurvey(std::move(survey));
  }
  const bool opened = WalkNetwork(0, nullptr);
  // What the calls after the last proof had to say, before the next search or the user's proof.
  app->LogNetworkNotices(network);
  // Ends the work ahead and waits for the calls in flight: none outlives the search, and none
  // of them is left without its survey.
  route_.reset();
  if (surveyed) system.UseSurvey({});
  const int code = m_bStop ? JOB_ABORTED : JOB_DONE;
  // JOB_ABORTED is -1 with all bits of the first parameter set.
  Post(static_cast<platform::WParam>(code), opened ? m_nCount : 0);
  return 0;
}

void CNetSearchJob::AddResult(std::string location) {
  if (m_nCount >= kResultSlots) {
    // The dialog copies as many slots as the end message names, and it has no more than these.
    if (!overflowReported_)
      AppendServersLog("More than 200 server locations found: the further ones are not kept\n");
    overflowReported_ = true;
    return;
  }
  Post(static_cast<platform::WParam>(JOB_FOUND), m_nCount);
  m_strResults[static_cast<size_t>(m_nCount)] = std::move(location);
  ++m_nCount;
}

void CNetSearchJob::AppendServersLog(std::string text) {
  AppendLogFile(kServersLogName, m_bLogServers, text);
}
