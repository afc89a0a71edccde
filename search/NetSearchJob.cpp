// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/NetSearchJob.h"

#include "app/LocatorApp.h"
#include "app/Logs.h"

CNetSearchJob::~CNetSearchJob() { AbandonAndWait(); }

uint32_t CNetSearchJob::Run() {
  m_nCount = 0;
  overflowReported_ = false;
  // Where the network's tree is pieced together from several sources, the log first says which
  // ran and what each found, so that an empty search can be told apart from an empty network;
  // the walk's top level is then built from the same answers.
  platform::NetworkBackend& network = AfxGetLocatorApp()->System().Network();
  if (m_bLogServers) {
    platform::SourceSurvey survey = network.SurveySources();
    for (const std::string& line : survey.lines) AppendServersLog(line);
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
