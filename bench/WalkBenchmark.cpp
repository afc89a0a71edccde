// SPDX-License-Identifier: GPL-3.0-or-later
// The network walk over a simulated network of 10,000 entries: time and heap allocations per
// entry, with the diagnostic logs off and on, one call at a time and with eight servers worked
// on at once (the cost of holding their output and writing it out in order, on a network that
// answers at once).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "support/SearchFixture.h"

namespace {

std::atomic<long long> allocations{0};

void* Allocate(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

constexpr int kDomains = 9;
constexpr int kServersPerDomain = 111;
constexpr int kSharesPerServer = 9;
constexpr int kEntries = 1 + kDomains + kDomains * kServersPerDomain * (1 + kSharesPerServer);
static_assert(kEntries == 10000);

// One network, its domains, their servers and their shares. Every tenth server holds the
// product's hidden share with the marker in it, so the walk proves and collects as it goes.
std::string GeneratedNetwork() {
  std::string text = "network \"Bench Net\"\n";
  for (int domain = 0; domain < kDomains; ++domain) {
    text += "  domain D" + std::to_string(domain) + "\n";
    for (int server = 0; server < kServersPerDomain; ++server) {
      const std::string name = "\\\\S" + std::to_string(domain) + "X" + std::to_string(server);
      text += "    server " + name + "\n";
      for (int share = 0; share < kSharesPerServer; ++share)
        text += "      share " + name + "\\SHARE" + std::to_string(share) + "\n";
      if (server % 10 == 0) text += "      share " + name + "\\Quenlit$ dir=product hidden=yes\n";
    }
  }
  return text;
}

void Walk(benchmark::State& state) {
  SearchSettings settings;
  settings.logging = static_cast<int>(state.range(0));
  settings.concurrency = static_cast<int>(state.range(1));
  SearchFixture fixture(settings);
  if (!fixture.LoadNetwork(GeneratedNetwork())) {
    state.SkipWithError("the generated network does not parse");
    return;
  }
  fixture.PlaceMarker("product");
  TestSearchJob job;
  fixture.Prepare(job, 2);

  long long allocated = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(fixture.Directory() / "servers.txt");
    std::filesystem::remove(fixture.Directory() / "ERROR.log");
    const long long before = allocations.load();
    state.ResumeTiming();
    benchmark::DoNotOptimize(job.Run());
    allocated += allocations.load() - before;
  }
  if (job.m_nCount != kDomains * ((kServersPerDomain + 9) / 10))
    state.SkipWithError("unexpected finds");
  state.SetItemsProcessed(state.iterations() * kEntries);
  state.counters["time_per_entry"] = benchmark::Counter(
      static_cast<double>(kEntries),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["allocations_per_entry"] =
      benchmark::Counter(static_cast<double>(allocated) / static_cast<double>(kEntries),
                         benchmark::Counter::kAvgIterations);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

BENCHMARK(Walk)
    ->ArgNames({"logging", "calls"})
    ->ArgsProduct({{0, 1}, {1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
