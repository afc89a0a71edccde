// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <memory>
#include <string>

#include "platform/NetworkBackend.h"
#include "network/gate/NetworkOptions.h"

// The real network through libsmbclient. Every call is serialised (the library is not safe from
// two threads) and bounded in time, name lookup and TCP connect included.
namespace platform::smb {

std::unique_ptr<NetworkBackend> CreateSmbNetwork(std::string& error, gate::SmbOptions options = {});

}  // namespace platform::smb
