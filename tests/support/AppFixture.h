// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <memory>
#include <string>

#include "app/LocatorApp.h"
#include "system/CommandLine.h"
#include "support/FakeNetwork.h"
#include "support/RecordingDesktop.h"

// An application object over a FakeNetwork and a recording desktop, for tests of the application
// core. The network stays reachable through `network` while the system owns it.
struct AppFixture {
  explicit AppFixture(platform::VersionQuery query = platform::QueryHostVersion)
      : AppFixture(std::make_unique<FakeNetwork>(), std::move(query)) {}

  FakeNetwork& network;
  RecordingDesktop desktop;
  platform::System system;
  CLocatorApp app;

 private:
  AppFixture(std::unique_ptr<FakeNetwork> owned, platform::VersionQuery query)
      : network(*owned), system(std::move(owned), desktop, std::move(query)), app(system) {}
};

// Sets the process's command line for a scope; start-up reads it from there.
class CommandLineScope {
 public:
  explicit CommandLineScope(std::string line) : previous_(platform::GetCommandLine()) {
    platform::SetCommandLine(std::move(line));
  }
  // As start-up takes it from the argument vector.
  CommandLineScope(int argc, const char* const* argv) : previous_(platform::GetCommandLine()) {
    platform::SetCommandLine(argc, argv);
  }
  ~CommandLineScope() { platform::SetCommandLine(previous_); }
  CommandLineScope(const CommandLineScope&) = delete;
  CommandLineScope& operator=(const CommandLineScope&) = delete;

 private:
  std::string previous_;
};
