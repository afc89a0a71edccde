// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/remote/SurveyCodec.h"

#include "network/remote/Protocol.h"

namespace platform::remote {
namespace {

bool Fits(const std::string& text) { return text.size() <= kMaximumString; }

bool ReadFlag(WireReader& in) {
  const uint8_t flag = in.Byte();
  if (flag > 1) in.Fail();
  return flag == 1;
}

bool ServerFits(const DiscoveredServer& server) {
  if (!Fits(server.name) || !Fits(server.address) || !Fits(server.workgroup) ||
      !Fits(server.comment) || server.sources.size() > kMaximumSources ||
      server.shares.size() > kMaximumPublishedShares)
    return false;
  for (const std::string& source : server.sources)
    if (!Fits(source)) return false;
  for (const std::string& share : server.shares)
    if (!Fits(share)) return false;
  return true;
}

void WriteServer(WireWriter& out, const DiscoveredServer& server) {
  out.Text(server.name);
  out.Text(server.address);
  out.Text(server.workgroup);
  out.Byte(server.isDomain ? 1 : 0);
  out.Word32(static_cast<uint32_t>(server.sources.size()));
  for (const std::string& source : server.sources) out.Text(source);
  out.Text(server.comment);
  out.Word32(static_cast<uint32_t>(server.shares.size()));
  for (const std::string& share : server.shares) out.Text(share);
}

DiscoveredServer ReadServer(WireReader& in) {
  DiscoveredServer server;
  server.name = in.Text(kMaximumString);
  server.address = in.Text(kMaximumString);
  server.workgroup = in.Text(kMaximumString);
  server.isDomain = ReadFlag(in);
  const uint32_t sources = in.Count(kMaximumSources);
  for (uint32_t source = 0; source < sources && in.Ok(); ++source)
    server.sources.push_back(in.Text(kMaximumString));
  server.comment = in.Text(kMaximumString);
  const uint32_t shares = in.Count(kMaximumPublishedShares);
  for (uint32_t share = 0; share < shares && in.Ok(); ++share) server.shares.push_back(in.Text(kMaximumString));
  return server;
}

}  // namespace

bool SurveyWithinBounds(const SourceSurvey& survey) {
  if (survey.lines.size() > kMaximumSourceLines || survey.answers.size() > kMaximumSources)
    return false;
  for (const std::string& line : survey.lines)
    if (!Fits(line)) return false;
  for (const SourceAnswer& answer : survey.answers) {
    if (!Fits(answer.report.source) || !Fits(answer.report.summary) ||
        answer.workgroups.size() > kMaximumSurveyed || answer.servers.size() > kMaximumSurveyed)
      return false;
    for (const SurveyedWorkgroup& workgroup : answer.workgroups)
      if (!Fits(workgroup.name) || !Fits(workgroup.comment)) return false;
    for (const DiscoveredServer& server : answer.servers)
      if (!ServerFits(server)) return false;
  }
  if (survey.browsed.size() > kMaximumSurveyed) return false;
  for (const BrowsedWorkgroup& browsed : survey.browsed) {
    if (!Fits(browsed.name) || browsed.servers.size() > kMaximumSurveyed) return false;
    for (const DiscoveredServer& server : browsed.servers)
      if (!ServerFits(server)) return false;
  }
  return true;
}

void WriteSurvey(WireWriter& out, const SourceSurvey& survey) {
  out.Byte(survey.taken ? 1 : 0);
  out.Word32(static_cast<uint32_t>(survey.lines.size()));
  for (const std::string& line : survey.lines) out.Text(line);
  out.Word32(static_cast<uint32_t>(survey.answers.size()));
  for (const SourceAnswer& answer : survey.answers) {
    out.Text(answer.report.source);
    out.Byte(answer.report.ran ? 1 : 0);
    out.Text(answer.report.summary);
    out.Word32(static_cast<uint32_t>(answer.report.elapsedMilliseconds));
    out.Word32(static_cast<uint32_t>(answer.error));
    out.Word32(static_cast<uint32_t>(answer.workgroups.size()));
    for (const SurveyedWorkgroup& workgroup : answer.workgroups) {
      out.Text(workgroup.name);
      out.Text(workgroup.comment);
    }
    out.Word32(static_cast<uint32_t>(answer.servers.size()));
    for (const DiscoveredServer& server : answer.servers) WriteServer(out, server);
  }
  out.Word32(static_cast<uint32_t>(survey.browsed.size()));
  for (const BrowsedWorkgroup& browsed : survey.browsed) {
    out.Text(browsed.name);
    out.Word32(static_cast<uint32_t>(browsed.error));
    out.Word32(static_cast<uint32_t>(browsed.servers.size()));
    for (const DiscoveredServer& server : browsed.servers) WriteServer(out, server);
  }
}

SourceSurvey ReadSurvey(WireReader& in) {
  SourceSurvey survey;
  survey.taken = ReadFlag(in);
  const uint32_t lines = in.Count(kMaximumSourceLines);
  for (uint32_t index = 0; index < lines && in.Ok(); ++index)
    survey.lines.push_back(in.Text(kMaximumString));
  const uint32_t answers = in.Count(kMaximumSources);
  for (uint32_t index = 0; index < answers && in.Ok(); ++index) {
    SourceAnswer answer;
    answer.report.source = in.Text(kMaximumString);
    answer.report.ran = ReadFlag(in);
    answer.report.summary = in.Text(kMaximumString);
    answer.report.elapsedMilliseconds = static_cast<int>(in.Word32());
    answer.error = static_cast<int>(in.Word32());
    const uint32_t workgroups = in.Count(kMaximumSurveyed);
    for (uint32_t item = 0; item < workgroups && in.Ok(); ++item) {
      SurveyedWorkgroup workgroup;
      workgroup.name = in.Text(kMaximumString);
      workgroup.comment = in.Text(kMaximumString);
      answer.workgroups.push_back(std::move(workgroup));
    }
    const uint32_t servers = in.Count(kMaximumSurveyed);
    for (uint32_t item = 0; item < servers && in.Ok(); ++item)
      answer.servers.push_back(ReadServer(in));
    survey.answers.push_back(std::move(answer));
  }
  const uint32_t browsedWorkgroups = in.Count(kMaximumSurveyed);
  for (uint32_t index = 0; index < browsedWorkgroups && in.Ok(); ++index) {
    BrowsedWorkgroup browsed;
    browsed.name = in.Text(kMaximumString);
    browsed.error = static_cast<int>(in.Word32());
    const uint32_t servers = in.Count(kMaximumSurveyed);
    for (uint32_t item = 0; item < servers && in.Ok(); ++item)
      browsed.servers.push_back(ReadServer(in));
    survey.browsed.push_back(std::move(browsed));
  }
  return survey;
}

}  // namespace platform::remote
