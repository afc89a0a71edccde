// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <chrono>
#include <string>

// A NetBIOS name query (a server's name, type 0x20) broadcast on every IPv4 interface that can
// broadcast (its broadcast address derived from address and netmask where the interface gives
// none), answered by the host's nmbd or by Windows. The first positive answer wins. Broadcasts
// stay on the local link; nothing is sent when no interface can broadcast.
namespace platform::gate {

// The IPv4 address in dotted form, or empty when no answer came within the bound.
// sentOn, when given, receives where the query went, as "eth0 (10.1.2.255)" items joined by
// ", ", or "no interface that can broadcast".
std::string QueryNetbiosName(const std::string& name, std::chrono::milliseconds bound,
                             std::string* sentOn = nullptr);

}  // namespace platform::gate
