// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <string_view>
#include <vector>

// The replies of WS-Discovery peers, read from untrusted bytes: ProbeMatches and
// ResolveMatches (SOAP over UDP) and the metadata of a transfer Get (SOAP over HTTP). Every
// element is identified by its namespace URI, never by its prefix. The parsers only read;
// deciding whether a reply answers something we sent is WsdExchange's.
namespace platform::discovery {

namespace wsd {
inline constexpr std::string_view kSoap = "http://www.w3.org/2003/05/soap-envelope";
inline constexpr std::string_view kAddressing = "http://schemas.xmlsoap.org/ws/2004/08/addressing";
inline constexpr std::string_view kDiscovery = "http://schemas.xmlsoap.org/ws/2005/04/discovery";
inline constexpr std::string_view kDevices = "http://schemas.xmlsoap.org/ws/2006/02/devprof";
inline constexpr std::string_view kMex = "http://schemas.xmlsoap.org/ws/2004/09/mex";
inline constexpr std::string_view kPub = "http://schemas.microsoft.com/windows/pub/2005/07";
inline constexpr std::string_view kTransfer = "http://schemas.xmlsoap.org/ws/2004/09/transfer";
}  // namespace wsd

enum class WsdReplyKind { ProbeMatches, ResolveMatches };

struct WsdMatch {
  // wsa:EndpointReference/wsa:Address: the device's stable identity (usually urn:uuid:...).
  std::string endpoint;
  // wsd:XAddrs split on white space, not yet checked.
  std::vector<std::string> xaddrs;
  // wsd:Types names pub:Computer (resolved through the namespaces in scope).
  bool isComputer = false;
};

struct WsdReply {
  WsdReplyKind kind = WsdReplyKind::ProbeMatches;
  std::string messageId;
  std::string relatesTo;
  std::vector<WsdMatch> matches;
};

// A ProbeMatches or ResolveMatches message. False, with a reason, for anything else or for a
// message that lacks MessageID, RelatesTo or a usable endpoint address.
bool ParseDiscoveryReply(std::string_view bytes, WsdReply& reply, std::string& error);

struct ComputerInfo {
  std::string name;
  std::string workgroup;
  bool isDomain = false;
  bool notJoined = false;
};

// pub:Computer in every form peers write: NAME/Workgroup:WG, NAME/Domain:D, NAME\Workgroup:WG,
// NAME\NotJoined, or a bare NAME. False when no usable name is in it; a workgroup that is not
// usable is left empty.
bool ParseComputerText(std::string_view text, ComputerInfo& info);

struct WsdMetadata {
  bool hasComputer = false;
  ComputerInfo computer;
};

// The GetResponse to our Get whose MessageID was getMessageId. A response without pub:Computer
// is well formed (hasComputer false); one whose pub:Computer names no usable computer fails.
bool ParseMetadataReply(std::string_view bytes, std::string_view getMessageId, WsdMetadata& metadata,
                        std::string& error);

// Where a metadata request may go.
struct MetadataLocation {
  std::string address;  // the IP literal that answered, without a zone
  int port = 0;
  std::string path;     // begins with '/'; printable ASCII only
};

// Accepted: the URL names the address that answered. HostName: it names a host by a name,
// which is never looked up; the location then holds the answering address with the URL's port
// and path, for the caller to use or not (WsdExchange takes it over IPv6 only).
enum class XAddrVerdict { Accepted, HostName, NotHttp, OtherHost, Malformed };

// The peer's metadata is fetched only from the address that answered, over http, on whatever
// port its XAddr names (wsdd serves it on 5357, wsdd2 on 3702): an XAddr naming another host
// or another scheme is refused, so that a forged reply cannot send our request to a third
// machine. answeredAddress is the datagram's source, without a zone.
XAddrVerdict CheckXAddr(std::string_view url, std::string_view answeredAddress,
                        MetadataLocation& location);

const char* XAddrVerdictName(XAddrVerdict verdict);

}  // namespace platform::discovery
