// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "app/LocatorApp.h"
#include "system/System.h"
#include "network/smb/SmbNetwork.h"
#include "search/NetSearchJob.h"
#include "support/ForwardingBackend.h"
#include "harness/SmbServer.h"
#include "support/TempDir.h"

// A server with thousands of shares, listed and proven share by share as the search does: every
// share is a connection of its own to libsmbclient, and they must not pile up until the process
// runs out of descriptors (the server then also runs one smbd child per connection).
namespace {

constexpr int kShares = 3000;
constexpr size_t kDescriptorLimit = 1024;  // the usual soft limit of a desktop session

size_t OpenDescriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// Counts the descriptors the process holds at every lookup, keeping the largest count.
class DescriptorWatch : public ForwardingBackend {
 public:
  using ForwardingBackend::ForwardingBackend;
  uint32_t FindFirst(const std::string& uncPattern) override {
    const uint32_t result = ForwardingBackend::FindFirst(uncPattern);
    most = std::max(most, OpenDescriptors());
    return result;
  }
  size_t most = 0;
};

std::string ShareName(int index) { return "share" + std::to_string(index); }

TEST(ManySharesTest, ListingThousandsOfSharesKeepsTheDescriptorsBounded) {
  if (!smbtest::IsRoot()) GTEST_SKIP() << "needs root: addresses on lo and smbd on port 445";
  std::vector<smbtest::ShareDefinition> shares;
  for (int index = 0; index < kShares; ++index) shares.push_back({ShareName(index)});
  smbtest::SmbServer server(shares);
  std::string error;
  ASSERT_TRUE(server.Start(error)) << error;
  // After the thousandth, and the last.
  for (int index : {1500, kShares - 1})
    smbtest::WriteFile(server.ShareDirectory(ShareName(index)) + "/Suite/Client/WIN.version", "1");

  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &previous), 0);
  rlimit limited = previous;
  limited.rlim_cur = std::min<rlim_t>(previous.rlim_cur, kDescriptorLimit);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limited), 0);

  TempDir current;
  CurrentDirectoryScope inCurrent(current.Path());
  platform::gate::SmbOptions options;
  options.discovery = platform::gate::ServerDiscovery::Off;  // no multicast on a real interface
  auto network = platform::smb::CreateSmbNetwork(error, options);
  ASSERT_TRUE(network) << error;
  auto watch = std::make_unique<DescriptorWatch>(std::move(network));
  DescriptorWatch& watched = *watch;
  platform::System system(std::move(watch));
  CLocatorApp app(system);
  app.m_strHomeDir = "/opt/q/Suite/Client";
  app.m_strMarker = kDefaultMarker;
  CNetSearchJob job;
  job.m_nPlatformId = 2;
  const size_t before = OpenDescriptors();
  const bool found = job.ListServerShares("\\\\" + server.Address());
  ::setrlimit(RLIMIT_NOFILE, &previous);

  EXPECT_TRUE(found);
  ASSERT_EQ(job.m_nCount, 2);
  EXPECT_EQ(job.m_strResults[0], server.Unc(ShareName(1500)));
  EXPECT_EQ(job.m_strResults[1], server.Unc(ShareName(kShares - 1)));
  EXPECT_LE(watched.most, before + 32) << "descriptors held while proving " << kShares << " shares";
}

}  // namespace
