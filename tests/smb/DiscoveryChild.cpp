// SPDX-License-Identifier: GPL-3.0-or-later
#include "smb/DiscoveryChild.h"

#include <algorithm>
#include <sstream>

namespace discoverytest {

std::string Serialise(const DiscoveryResult& result, int elapsedMilliseconds) {
  std::ostringstream out;
  out << "T\t" << elapsedMilliseconds << "\n";
  for (const DiscoveredServer& server : result.servers) {
    out << "S\t" << server.name << "\t" << server.address << "\t" << server.workgroup << "\t" << server.isDomain << "\t";
    for (const std::string& source : server.sources) out << source << ",";
    out << "\n";
  }
  for (const auto& report : result.reports)
    out << "R\t" << report.source << "\t" << report.ran << "\t" << static_cast<int>(report.listening) << "\t"
        << report.elapsedMilliseconds << "\t" << report.summary << "\n";
  return out.str();
}

Found Parse(const std::string& text) {
  Found found;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    if (fields.size() == 2 && fields[0] == "T") found.elapsedMilliseconds = std::stoi(fields[1]);
    if (fields.size() == 6 && fields[0] == "S") {
      DiscoveredServer server{fields[1], fields[2], fields[3], fields[4] == "1", {}, {}};
      std::istringstream sources(fields[5]);
      for (std::string source; std::getline(sources, source, ',');) server.sources.push_back(source);
      found.servers.push_back(server);
    }
    if (fields.size() == 6 && fields[0] == "R")
      found.reports[fields[1]] = DiscoverySourceReport{fields[1], fields[2] == "1", fields[5], std::stoi(fields[4]),
                                                       static_cast<platform::ListeningEnd>(std::stoi(fields[3]))};
  }
  return found;
}

std::string Summary(const Found& found, const std::string& source) {
  const auto report = found.reports.find(source);
  return report == found.reports.end() ? "(no report)" : report->second.summary;
}

const DiscoveredServer* Named(const Found& found, const std::string& name) {
  const DiscoveredServer* match = nullptr;
  for (const DiscoveredServer& server : found.servers)
    if (server.name == name) match = &server;
  return match;
}

std::vector<std::string> Names(const Found& found) {
  std::vector<std::string> names;
  for (const DiscoveredServer& server : found.servers) names.push_back(server.name);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace discoverytest
