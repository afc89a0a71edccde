// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <memory>

#include "system/FileFind.h"
#include "platform/NetworkBackend.h"
#include "system/NetworkProvider.h"
#include "system/ShareService.h"
#include "system/Version.h"

// The platform's services that the program reaches, built once at start-up around one network
// backend and handed to the application object. Owns the backend.
namespace platform {

class System {
 public:
  explicit System(std::unique_ptr<NetworkBackend> network,
                  VersionQuery versionQuery = QueryHostVersion);

  NetworkBackend& Network() { return *network_; }
  NetworkProvider& Provider() { return provider_; }
  ShareService& Shares() { return shares_; }
  FileFinder& Files() { return files_; }
  bool QueryVersion(VersionInfo& info) const { return versionQuery_ ? versionQuery_(info) : false; }

 private:
  std::unique_ptr<NetworkBackend> network_;
  NetworkProvider provider_;
  ShareService shares_;
  FileFinder files_;
  VersionQuery versionQuery_;
};

}  // namespace platform
