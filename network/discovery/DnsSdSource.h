// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "network/discovery/Discovery.h"
#include "network/discovery/ServerSource.h"

// DNS-SD (_smb._tcp through avahi-daemon) as a source of servers. Every host it offers has accepted a TCP connection on port 445
// within the options' bound; it browses no workgroup.
namespace platform::discovery {

class DnsSdSource : public ServerSource {
 public:
  explicit DnsSdSource(DiscoveryOptions options) : options_(std::move(options)) {}
  SourceAnswer Ask() override;

 private:
  DiscoveryOptions options_;
};

}  // namespace platform::discovery
