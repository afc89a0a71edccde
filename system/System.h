// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <memory>

#include "platform/NetworkBackend.h"
#include "system/Desktop.h"
#include "system/FileFind.h"
#include "system/NetworkProvider.h"
#include "system/ShareService.h"
#include "system/Version.h"
#include "system/WaitCursor.h"

// The platform's services that the program reaches, built once at start-up around one network
// backend and one desktop and handed to the application object. Owns the backend; the desktop
// is its maker's and outlives it.
namespace platform {

class System {
 public:
  // With nobody at the desktop (UnattendedDesktop).
  explicit System(std::unique_ptr<NetworkBackend> network,
                  VersionQuery versionQuery = QueryHostVersion);
  System(std::unique_ptr<NetworkBackend> network, platform::Desktop& desktop,
         VersionQuery versionQuery = QueryHostVersion);

  NetworkBackend& Network() { return *network_; }
  platform::Desktop& Desktop() { return desktop_; }
  WaitCursor& Cursor() { return cursor_; }
  NetworkProvider& Provider() { return provider_; }
  ShareService& Shares() { return shares_; }
  FileFinder& Files() { return files_; }
  bool QueryVersion(VersionInfo& info) const { return versionQuery_ ? versionQuery_(info) : false; }

 private:
  UnattendedDesktop unattended_;
  std::unique_ptr<NetworkBackend> network_;
  platform::Desktop& desktop_;
  WaitCursor cursor_;
  NetworkProvider provider_;
  ShareService shares_;
  FileFinder files_;
  VersionQuery versionQuery_;
};

}  // namespace platform
