// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/NetSearchJob.h"

#include "app/LocatorApp.h"
#include "app/Logs.h"

CNetSearchJob::CNetSearchJob() = default;

CNetSearchJob::~CNetSearchJob() {
  AbandonAndWait();
  // The search's threads have ended: the calls it gave up no longer stand in the way of others.
  if (CLocatorApp* app = AfxGetLocatorApp()) app->System().Network().ResumeCalls();
}

void CNetSearchJob::OnAbandoned() {
  // The calls in flight end now rather than at their bounds, so that closing the dialog during
  // a search does not wait for a slow server; the walk and the servers' work, told first, make
  // no further call.
  if (CLocatorApp* app = AfxGetLocatorApp()) app->System().Network().AbandonCalls();
}

uint32_t CNetSearchJob::Run() {
  m_nCount = 0;
  overflowReported_ = false;
  CLocatorApp* app = AfxGetLocatorApp();
  platform::NetworkBackend& network = app->System().Network();
  // A backend that serves one call at a time is walked on this thread alone.
  if (network.Concurrency() > 1) {
    pool_ = std::make_unique<ServerPool>(
        network.Concurrency(), [this](HeldOutput& output) { WriteOut(output); },
        [this] { return IsAbandoned(); }, [&network] { network.AbandonCalls(); });
  }
  // Where the network's tree is pieced together from several sources, the log first says which
  // ran and what each found, so that an empty search can be told apart from an empty network;
  // the walk's top level is then built from the same answers. With servers worked on side by
  // side, the search takes the survey also without a log: the servers that the sources name
  // are worked on while the slower sources still answer.
  const bool surveyed = m_bLogServers || pool_;
  if (surveyed) {
    platform::SourceSurvey survey =
        pool_ ? network.SurveyAsServersArrive([this](const platform::NetEntry& server) {
          // The entry as the walk will meet it, read back from a record.
          platform::NetEntry met = platform::EntryFromResource(ResourceOf(server));
          pool_->Offer(met, kServerDepth, ServerWork(met, kServerDepth));
        })
              : network.SurveySources();
    // The lines name servers that discovery met.
    for (const std::string& line : survey.lines) AppendServersLog(EscapeLine(line));
    network.UseSurvey(std::move(survey));
  }
  const bool opened = WalkNetwork(0, nullptr);
  // Every server's work has ended and what it wrote is out, before the lines that the calls
  // after the last proof left, and before the next search or the user's proof.
  pool_.reset();
  app->LogNetworkNotices();
  if (surveyed) network.UseSurvey({});
  const int code = m_bStop ? JOB_ABORTED : JOB_DONE;
  // JOB_ABORTED is -1 with all bits of the first parameter set.
  Post(static_cast<platform::WParam>(code), opened ? m_nCount : 0);
  return 0;
}

void CNetSearchJob::AddResult(std::string location) {
  if (OutputHolder* holder = ThisThreadsHolder()) {
    holder->Hold({HeldOutput::Kind::Find, nullptr, std::move(location), {}});
    return;
  }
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

void CNetSearchJob::WriteOut(HeldOutput& output) {
  CLocatorApp* app = AfxGetLocatorApp();
  switch (output.kind) {
    case HeldOutput::Kind::Log:
      AppendLogFile(output.fileName, 1, output.text);
      break;
    case HeldOutput::Kind::Notices:
      app->LogNotices(std::move(output.lines));
      break;
    case HeldOutput::Kind::NoticesLeft:
      app->KeepNotices(std::move(output.lines));
      break;
    case HeldOutput::Kind::Find:
      AddResult(std::move(output.text));
      break;
    case HeldOutput::Kind::StandardOutput:
      WriteStandardOutput(output.text);
      break;
  }
}
