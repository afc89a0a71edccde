// SPDX-License-Identifier: GPL-3.0-or-later
#include "domain/ClientProof.h"

#include <chrono>
#include <memory>
#include <sstream>

#include "app/LocatorApp.h"
#include "app/UserProof.h"
#include "system/System.h"
#include "network/remote/RemoteBackend.h"
#include "support/RecordingDesktop.h"
#include "support/TempDir.h"

namespace domaintest {

using namespace std::chrono_literals;

std::string Unc(const std::string& server, const std::string& share) { return "\\\\" + server + "\\" + share; }

ClientOutcome ProveInClient(const smbtest::DomainLab& lab, const std::vector<std::string>& locations,
                            const std::vector<std::string>& environment,
                            const std::function<void(RecordingDesktop&)>& before) {
  ClientOutcome outcome;
  TempDir directory;
  const auto body = [&]() -> std::string {
    CurrentDirectoryScope inDirectory(directory.Path());
    platform::remote::RemoteOptions options;
    options.network.connectTimeoutMilliseconds = 2000;
    options.network.discovery = platform::gate::ServerDiscovery::Off;
    options.helperProgram = TOLLVANE_NETWORK_HELPER;
    options.searchHelpers = 1;
    auto backend = std::make_unique<platform::remote::RemoteBackend>(options);
    if (!backend->InitializationError().empty()) return "helper: " + backend->InitializationError();
    RecordingDesktop desktop;
    platform::System system(std::move(backend), desktop);
    CLocatorApp app(system);
    app.m_strHomeDir = kHome;
    app.m_strMarker = kDefaultMarker;
    app.m_bLogging = 1;
    if (before) before(desktop);
    std::string results;
    for (const std::string& location : locations) {
      UserProof proof(app);
      results += std::to_string(proof.Validate(location)) + " ";
    }
    return results;
  };
  outcome.ran = lab.RunInClient(body, 120s, outcome.output, environment);
  std::istringstream results(outcome.output);
  for (int proven; results >> proven;) outcome.proofs.push_back(proven);
  if (outcome.proofs.size() != locations.size()) outcome.ran = false;
  outcome.errorLog = directory.Read("ERROR.log");
  return outcome;
}

}  // namespace domaintest
