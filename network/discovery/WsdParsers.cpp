// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/discovery/WsdParsers.h"

#include <arpa/inet.h>

#include <cstring>

#include "base/AsciiCase.h"
#include "network/discovery/ServerNames.h"
#include "network/discovery/XmlReader.h"

namespace platform::discovery {
namespace {

constexpr std::string_view kActionProbeMatches =
    "http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches";
constexpr std::string_view kActionResolveMatches =
    "http://schemas.xmlsoap.org/ws/2005/04/discovery/ResolveMatches";
constexpr std::string_view kActionGetResponse =
    "http://schemas.xmlsoap.org/ws/2004/09/transfer/GetResponse";
// A ProbeMatches message from one device normally holds one match; more than this is noise.
constexpr size_t kMaxMatchesPerReply = 16;
constexpr size_t kMaxXAddrsPerMatch = 8;
constexpr size_t kMaxIdentifierBytes = 256;

// Identifiers that we compare and echo back (in the Get's wsa:To): printable ASCII, no blanks.
bool IsUsableIdentifier(std::string_view text) {
  if (text.empty() || text.size() > kMaxIdentifierBytes) return false;
  for (const char c : text)
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) return false;
  return true;
}

std::vector<std::string> SplitOnBlanks(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    const size_t start = i;
    while (i < text.size() && !(text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

// The SOAP envelope's header and body, with the addressing headers every reply carries.
struct Envelope {
  const XmlElement* header = nullptr;
  const XmlElement* body = nullptr;
  std::string action;
  std::string messageId;
  std::string relatesTo;
};

bool ReadEnvelope(const XmlDocument& document, Envelope& envelope, std::string& error) {
  const XmlElement& root = document.Root();
  if (root.namespaceUri != wsd::kSoap || root.localName != "Envelope") {
    error = "not a SOAP 1.2 envelope";
    return false;
  }
  envelope.header = document.Child(root, wsd::kSoap, "Header");
  envelope.body = document.Child(root, wsd::kSoap, "Body");
  if (envelope.header == nullptr || envelope.body == nullptr) {
    error = "envelope without header or body";
    return false;
  }
  const auto text = [&](std::string_view name) {
    const XmlElement* element = document.Child(*envelope.header, wsd::kAddressing, name);
    return element == nullptr ? std::string() : TrimBlanks(element->text);
  };
  envelope.action = text("Action");
  envelope.messageId = text("MessageID");
  envelope.relatesTo = text("RelatesTo");
  if (!IsUsableIdentifier(envelope.messageId) || !IsUsableIdentifier(envelope.relatesTo)) {
    error = "MessageID or RelatesTo missing or unusable";
    return false;
  }
  return true;
}

bool ReadMatch(const XmlDocument& document, const XmlElement& element, WsdMatch& match,
               std::string& error) {
  const XmlElement* reference = document.Child(element, wsd::kAddressing, "EndpointReference");
  const XmlElement* address =
      reference == nullptr ? nullptr : document.Child(*reference, wsd::kAddressing, "Address");
  if (address == nullptr) {
    error = "match without an endpoint address";
    return false;
  }
  match.endpoint = TrimBlanks(address->text);
  if (!IsUsableIdentifier(match.endpoint)) {
    error = "unusable endpoint address";
    return false;
  }
  if (const XmlElement* types = document.Child(element, wsd::kDiscovery, "Types")) {
    for (const std::string& type : SplitOnBlanks(types->text)) {
      const size_t colon = type.find(':');
      std::string uri;
      const std::string_view prefix = colon == std::string::npos ? std::string_view() : std::string_view(type).substr(0, colon);
      const std::string_view local = colon == std::string::npos ? std::string_view(type) : std::string_view(type).substr(colon + 1);
      if (local == "Computer" && document.ResolvePrefix(*types, prefix, uri) && uri == wsd::kPub)
        match.isComputer = true;
    }
  }
  if (const XmlElement* xaddrs = document.Child(element, wsd::kDiscovery, "XAddrs")) {
    match.xaddrs = SplitOnBlanks(xaddrs->text);
    if (match.xaddrs.size() > kMaxXAddrsPerMatch) match.xaddrs.resize(kMaxXAddrsPerMatch);
  }
  return true;
}

bool ParseIpLiteral(std::string_view text, unsigned char (&bytes)[16], int& family) {
  std::string copy(text);
  if (inet_pton(AF_INET, copy.c_str(), bytes) == 1) {
    family = AF_INET;
    return true;
  }
  if (inet_pton(AF_INET6, copy.c_str(), bytes) == 1) {
    family = AF_INET6;
    return true;
  }
  return false;
}

}  // namespace

bool ParseDiscoveryReply(std::string_view bytes, WsdReply& reply, std::string& error) {
  reply = WsdReply();
  XmlDocument document;
  if (!document.Parse(bytes, error)) return false;
  Envelope envelope;
  if (!ReadEnvelope(document, envelope, error)) return false;
  std::string_view container;
  std::string_view item;
  if (envelope.action == kActionProbeMatches) {
    reply.kind = WsdReplyKind::ProbeMatches;
    container = "ProbeMatches";
    item = "ProbeMatch";
  } else if (envelope.action == kActionResolveMatches) {
    reply.kind = WsdReplyKind::ResolveMatches;
    container = "ResolveMatches";
    item = "ResolveMatch";
  } else {
    error = "not a ProbeMatches or ResolveMatches message";
    return false;
  }
  const XmlElement* matches = document.Child(*envelope.body, wsd::kDiscovery, container);
  if (matches == nullptr) {
    error = "body does not hold the matches its action names";
    return false;
  }
  reply.messageId = std::move(envelope.messageId);
  reply.relatesTo = std::move(envelope.relatesTo);
  for (const XmlElement* element : document.Children(*matches, wsd::kDiscovery, item)) {
    if (reply.matches.size() >= kMaxMatchesPerReply) break;
    WsdMatch match;
    if (!ReadMatch(document, *element, match, error)) return false;
    reply.matches.push_back(std::move(match));
  }
  return true;
}

bool ParseComputerText(std::string_view text, ComputerInfo& info) {
  info = ComputerInfo();
  const std::string trimmed = TrimBlanks(text);
  const size_t separator = trimmed.find_first_of("/\\");
  info.name = TrimBlanks(std::string_view(trimmed).substr(0, separator));
  if (!IsUsableServerName(info.name)) {
    info.name.clear();
    return false;
  }
  if (separator == std::string::npos) return true;
  const std::string membership = TrimBlanks(std::string_view(trimmed).substr(separator + 1));
  const size_t colon = membership.find(':');
  const std::string kind = TrimBlanks(std::string_view(membership).substr(0, colon));
  const std::string group =
      colon == std::string::npos ? std::string() : TrimBlanks(std::string_view(membership).substr(colon + 1));
  if (EqualIgnoringAsciiCase(kind, "NotJoined") && colon == std::string::npos) {
    info.notJoined = true;
  } else if (EqualIgnoringAsciiCase(kind, "Workgroup") || EqualIgnoringAsciiCase(kind, "Domain")) {
    if (IsUsableWorkgroup(group)) {
      info.workgroup = group;
      info.isDomain = EqualIgnoringAsciiCase(kind, "Domain");
    }
  }
  return true;
}

bool ParseMetadataReply(std::string_view bytes, std::string_view getMessageId, WsdMetadata& metadata,
                        std::string& error) {
  metadata = WsdMetadata();
  XmlDocument document;
  if (!document.Parse(bytes, error)) return false;
  Envelope envelope;
  if (!ReadEnvelope(document, envelope, error)) return false;
  if (envelope.action != kActionGetResponse) {
    error = "not a GetResponse";
    return false;
  }
  if (envelope.relatesTo != getMessageId) {
    error = "GetResponse to another request";
    return false;
  }
  const XmlElement* meta = document.Child(*envelope.body, wsd::kMex, "Metadata");
  if (meta == nullptr) {
    error = "GetResponse without metadata";
    return false;
  }
  // The computer is named in the host relationship; the dialect attribute is not checked, since
  // pub:Computer under wsdp:Host means the same wherever a peer puts the section.
  for (const XmlElement* section : document.Children(*meta, wsd::kMex, "MetadataSection")) {
    for (const XmlElement* relationship : document.Children(*section, wsd::kDevices, "Relationship")) {
      for (const XmlElement* host : document.Children(*relationship, wsd::kDevices, "Host")) {
        const XmlElement* computer = document.Child(*host, wsd::kPub, "Computer");
        if (computer == nullptr) continue;
        if (!ParseComputerText(computer->text, metadata.computer)) {
          error = "pub:Computer names no usable computer";
          return false;
        }
        metadata.hasComputer = true;
        return true;
      }
    }
  }
  return true;
}

XAddrVerdict CheckXAddr(std::string_view url, std::string_view answeredAddress,
                        MetadataLocation& location) {
  location = MetadataLocation();
  constexpr std::string_view kScheme = "http://";
  if (url.size() < kScheme.size() || !EqualIgnoringAsciiCase(url.substr(0, kScheme.size()), kScheme))
    return XAddrVerdict::NotHttp;
  std::string_view rest = url.substr(kScheme.size());
  const size_t authorityEnd = rest.find_first_of("/?#");
  const std::string_view authority = rest.substr(0, authorityEnd);
  std::string_view path = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
  if (authority.find('@') != std::string_view::npos) return XAddrVerdict::Malformed;
  std::string_view host;
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return XAddrVerdict::Malformed;
    host = authority.substr(1, close - 1);
    // A zone in the URL says nothing we can trust; the zone is the interface that received it.
    if (const size_t zone = host.find('%'); zone != std::string_view::npos) host = host.substr(0, zone);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return XAddrVerdict::Malformed;
      port = after.substr(1);
    }
  } else {
    const size_t colon = authority.find(':');
    host = authority.substr(0, colon);
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  if (host.empty()) return XAddrVerdict::Malformed;
  unsigned char urlBytes[16] = {};
  unsigned char answeredBytes[16] = {};
  int urlFamily = 0;
  int answeredFamily = 0;
  if (!ParseIpLiteral(answeredAddress, answeredBytes, answeredFamily)) return XAddrVerdict::OtherHost;
  bool namedHost = false;
  if (!ParseIpLiteral(host, urlBytes, urlFamily)) {
    // A bracketed host is an address or nothing; a name is only taken in the plain form.
    if (authority.front() == '[' || !IsDnsHostName(host)) return XAddrVerdict::OtherHost;
    namedHost = true;
  } else {
    const size_t length = urlFamily == AF_INET ? 4 : 16;
    if (urlFamily != answeredFamily || std::memcmp(urlBytes, answeredBytes, length) != 0)
      return XAddrVerdict::OtherHost;
  }
  int portNumber = 80;
  if (!port.empty()) {
    if (port.size() > 5) return XAddrVerdict::Malformed;
    portNumber = 0;
    for (const char c : port) {
      if (c < '0' || c > '9') return XAddrVerdict::Malformed;
      portNumber = portNumber * 10 + (c - '0');
    }
    if (portNumber < 1 || portNumber > 65535) return XAddrVerdict::Malformed;
  }
  if (const size_t fragment = path.find('#'); fragment != std::string_view::npos) path = path.substr(0, fragment);
  if (path.empty()) path = "/";
  if (path.front() != '/' || path.size() > 1024) return XAddrVerdict::Malformed;
  for (const char c : path)
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) return XAddrVerdict::Malformed;
  location.address = std::string(answeredAddress);
  location.port = portNumber;
  location.path = std::string(path);
  return namedHost ? XAddrVerdict::HostName : XAddrVerdict::Accepted;
}

const char* XAddrVerdictName(XAddrVerdict verdict) {
  switch (verdict) {
    case XAddrVerdict::Accepted: return "accepted";
    case XAddrVerdict::NotHttp: return "not an http URL";
    case XAddrVerdict::HostName: return "a host name";
    case XAddrVerdict::OtherHost: return "another host";
    case XAddrVerdict::Malformed: return "malformed";
  }
  return "?";
}

}  // namespace platform::discovery
