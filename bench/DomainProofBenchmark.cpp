// SPDX-License-Identifier: GPL-3.0-or-later
// Proofs in an Active Directory domain (tests/harness/DomainLab: a Samba AD DC and a joined
// member, Kerberos only), through the real network helper, as the program makes them on OK:
// with the user's ticket, the first proof of a new program (the helper's start, the service
// ticket, the signed session), the same location again, a location on the other server; and
// with a password typed into the prompt and no ticket, the first proof (the guest refused, the
// KDC's ticket for the password, the session). Needs root; holds the domain lab's lock.
//
//   DomainProofBenchmark [benchmark flags]
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "app/LocatorApp.h"
#include "app/UserProof.h"
#include "harness/DomainLab.h"
#include "system/PasswordPrompt.h"
#include "system/System.h"
#include "network/remote/RemoteBackend.h"
#include "support/RecordingDesktop.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;
using smbtest::DomainLab;

const std::string kMember = std::string("\\\\") + DomainLab::kMemberName + "\\Files";
const std::string kDc = std::string("\\\\") + DomainLab::kDcName + "\\Kerb";

// A program's network and application object, as start-up makes them.
struct Program {
  explicit Program(RecordingDesktop::PromptAnswerer prompt = {})
      : system(std::make_unique<platform::remote::RemoteBackend>([] {
          platform::remote::RemoteOptions options;
          options.network.discovery = platform::gate::ServerDiscovery::Off;
          options.helperProgram = TOLLVANE_NETWORK_HELPER;
          options.searchHelpers = 1;
          return options;
        }()),
               desktop),
        app(system) {
    desktop.AnswerPrompts(std::move(prompt));
    app.m_strHomeDir = "home/Suite/Client";
    app.m_strMarker = kDefaultMarker;
  }
  int Prove(const std::string& location) {
    UserProof proof(app);
    return proof.Validate(location);
  }
  RecordingDesktop desktop;
  platform::System system;
  CLocatorApp app;
};

void Require(benchmark::State& state, int proven) {
  if (proven != 1) state.SkipWithError("the location was not proven");
}

void FirstProofWithTicket(benchmark::State& state) {
  for (auto _ : state) {
    Program program;
    Require(state, program.Prove(kMember));
  }
}

void SameLocationAgain(benchmark::State& state) {
  Program program;
  Require(state, program.Prove(kMember));
  for (auto _ : state) Require(state, program.Prove(kMember));
}

void OtherServerOfTheDomain(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto program = std::make_unique<Program>();
    Require(state, program->Prove(kMember));
    state.ResumeTiming();
    Require(state, program->Prove(kDc));
  }
}

void FirstProofWithTypedPassword(benchmark::State& state) {
  const char* cache = std::getenv("KRB5CCNAME");
  const std::string previous = cache != nullptr ? cache : "";
  ::setenv("KRB5CCNAME", "FILE:/nonexistent/tollvane-no-ticket", 1);
  const auto typed = [](const platform::PasswordRequest&) {
    platform::PasswordAnswer answer;
    answer.credentials = {DomainLab::kUser, DomainLab::kNetbiosDomain, platform::SecretText(DomainLab::kPassword)};
    return std::optional(std::move(answer));
  };
  for (auto _ : state) {
    Program program(typed);
    Require(state, program.Prove(kMember));
  }
  ::setenv("KRB5CCNAME", previous.c_str(), 1);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::string error;
  if (!DomainLab::Available(error) || !smbtest::LockDomainLab(600s, error)) {
    std::fprintf(stderr, "DomainProofBenchmark: %s\n", error.c_str());
    return 1;
  }
  DomainLab lab;
  if (!lab.Start(error)) {
    std::fprintf(stderr, "DomainProofBenchmark: the domain did not start: %s\n", error.c_str());
    return 1;
  }
  TempDir caches;
  const std::string cache = "FILE:" + caches / "alice.cc";
  if (!lab.Kinit(cache, error)) {
    std::fprintf(stderr, "DomainProofBenchmark: %s\n", error.c_str());
    return 1;
  }
  for (auto* registered : {benchmark::RegisterBenchmark("FirstProofWithTicket", FirstProofWithTicket),
                           benchmark::RegisterBenchmark("SameLocationAgain", SameLocationAgain),
                           benchmark::RegisterBenchmark("OtherServerOfTheDomain", OtherServerOfTheDomain),
                           benchmark::RegisterBenchmark("FirstProofWithTypedPassword", FirstProofWithTypedPassword)})
    registered->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
  // Inside the client's namespace, with its resolver and krb5.conf; the logs go to a directory of
  // the run's own.
  TempDir directory;
  std::string output;
  const bool ran = lab.RunInClient(
      [&] {
        CurrentDirectoryScope inDirectory(directory.Path());
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        std::fflush(stdout);
        return std::string();
      },
      600s, output, {"KRB5CCNAME=" + cache});
  return ran ? 0 : 1;
}
