// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <chrono>
#include <string>

// A NetBIOS name query (a server's name, type 0x20) broadcast on every IPv4 interface that has a
// broadcast address, answered by the host's nmbd or by Windows. The first positive answer wins.
// Broadcasts stay on the local link; nothing is sent when no interface can broadcast.
namespace platform::smb {

// The IPv4 address in dotted form, or empty when no answer came within the bound.
std::string QueryNetbiosName(const std::string& name, std::chrono::milliseconds bound);

}  // namespace platform::smb
