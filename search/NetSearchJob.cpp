// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/NetSearchJob.h"

#include "app/LocatorApp.h"
#include "app/Logs.h"

CNetSearchJob::~CNetSearchJob() { AbandonAndWait(); }

void CNetSearchJob::OnAbandoned() {
  // The calls in flight end now rather than at their bounds, so that closing the dialog during
  // a search does not wait for a slow server; the walk, told first, makes no further call.
  if (CLocatorApp* app = AfxGetLocatorApp()) app->System().Network().AbandonCalls();
}

uint32_t CNetSearchJob::Run() {
  m_nCount = 0;
  overflowReported_ = false;
  // Where the network's tree is pieced together from several sources, the log first says which
  // ran and what each found, so that an empty search can be told apart from an empty network;
  // the walk's top level is then built from the same answers.
  platform::NetworkBackend& network = AfxGetLocatorApp()->System().Network();
  if (m_bLogServers) {
    platform::SourceSurvey survey = network.SurveySources();
    for (const std::string& line : survey.lines) {
      // The lines name servers that discovery met; only their own last line feed stays raw.
      const bool ended = !line.empty() && line.back() == '\n';
      AppendServersLog(EscapeControlBytes(ended ? std::string_view(line).substr(0, line.size() - 1) : line) +
                       (ended ? "\n" : ""));
    }
    network.UseSurvey(std::move(survey));
  }
  const bool opened = WalkNetwork(0, nullptr);
  if (m_bLogServers) network.UseSurvey({});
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
