// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <string_view>

#include "network/discovery/WsdParsers.h"

// The messages we send: a Probe for devices, a Resolve for an endpoint that answered without
// XAddrs, and the transfer Get (with its HTTP request) that asks for a device's metadata.
namespace platform::discovery {

// "urn:uuid:" and a random (version 4) UUID from the kernel's generator.
std::string NewMessageId();

std::string BuildProbe(std::string_view messageId);
std::string BuildResolve(std::string_view messageId, std::string_view endpoint);
std::string BuildGet(std::string_view messageId, std::string_view endpoint, std::string_view from);
// The whole HTTP request carrying body to location; the Host header names the address alone.
std::string BuildHttpPost(const MetadataLocation& location, std::string_view body);

std::string XmlEscape(std::string_view text);

}  // namespace platform::discovery
