// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <memory>
#include <string>

#include "platform/NetworkBackend.h"

// A simulated network described by a text file: the tree of providers, domains, servers and
// shares, shares mapped to local directories, and injected faults. The format is documented in
// docs/simulated-network.md.
namespace platform::sim {

// concurrency: how many calls the network says it serves at once (1: one at a time).
std::unique_ptr<NetworkBackend> LoadSimNetwork(const std::string& path, std::string& error,
                                               int concurrency = 1);

// Relative share directories are taken relative to baseDirectory.
std::unique_ptr<NetworkBackend> ParseSimNetwork(const std::string& text,
                                                const std::string& baseDirectory,
                                                std::string& error, int concurrency = 1);

}  // namespace platform::sim
