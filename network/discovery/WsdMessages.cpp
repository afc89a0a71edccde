// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/discovery/WsdMessages.h"

#include <sys/random.h>

#include <cstdint>
#include <cstdio>
#include <random>

namespace platform::discovery {
namespace {

constexpr std::string_view kDiscoveryTo = "urn:schemas-xmlsoap-org:ws:2005:04:discovery";
constexpr std::string_view kAnonymous = "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous";

std::string Envelope(std::string_view action, std::string_view messageId, std::string_view to,
                     std::string_view extraHeaders, std::string_view body) {
  std::string out;
  out.reserve(1024);
  out += "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
  out += "<soap:Envelope xmlns:soap=\"";
  out += wsd::kSoap;
  out += "\" xmlns:wsa=\"";
  out += wsd::kAddressing;
  out += "\" xmlns:wsd=\"";
  out += wsd::kDiscovery;
  out += "\" xmlns:wsdp=\"";
  out += wsd::kDevices;
  out += "\"><soap:Header><wsa:To>";
  out += XmlEscape(to);
  out += "</wsa:To><wsa:Action>";
  out += action;
  out += "</wsa:Action><wsa:MessageID>";
  out += XmlEscape(messageId);
  out += "</wsa:MessageID>";
  out += extraHeaders;
  out += "</soap:Header><soap:Body>";
  out += body;
  out += "</soap:Body></soap:Envelope>";
  return out;
}

}  // namespace

std::string NewMessageId() {
  uint8_t bytes[16] = {};
  size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got <= 0) break;
    filled += static_cast<size_t>(got);
  }
  if (filled < sizeof bytes) {
    // getrandom cannot fail on a kernel this program supports; a seeded engine keeps the
    // identifiers distinct should it ever.
    std::random_device device;
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(device());
  }
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
  char text[64];
  std::snprintf(text, sizeof text,
                "urn:uuid:%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

std::string BuildProbe(std::string_view messageId) {
  return Envelope("http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe", messageId, kDiscoveryTo, "",
                  "<wsd:Probe><wsd:Types>wsdp:Device</wsd:Types></wsd:Probe>");
}

std::string BuildResolve(std::string_view messageId, std::string_view endpoint) {
  std::string body = "<wsd:Resolve><wsa:EndpointReference><wsa:Address>";
  body += XmlEscape(endpoint);
  body += "</wsa:Address></wsa:EndpointReference></wsd:Resolve>";
  return Envelope("http://schemas.xmlsoap.org/ws/2005/04/discovery/Resolve", messageId, kDiscoveryTo, "", body);
}

std::string BuildGet(std::string_view messageId, std::string_view endpoint, std::string_view from) {
  std::string headers = "<wsa:ReplyTo><wsa:Address>";
  headers += kAnonymous;
  headers += "</wsa:Address></wsa:ReplyTo><wsa:From><wsa:Address>";
  headers += XmlEscape(from);
  headers += "</wsa:Address></wsa:From>";
  return Envelope("http://schemas.xmlsoap.org/ws/2004/09/transfer/Get", messageId, endpoint, headers, "");
}

std::string BuildHttpPost(const MetadataLocation& location, std::string_view body) {
  const bool ipv6 = location.address.find(':') != std::string::npos;
  std::string request = "POST ";
  request += location.path;
  request += " HTTP/1.1\r\nHost: ";
  request += ipv6 ? "[" + location.address + "]" : location.address;
  request += ":" + std::to_string(location.port);
  request += "\r\nContent-Type: application/soap+xml\r\nUser-Agent: Tollvane-discovery\r\nContent-Length: ";
  request += std::to_string(body.size());
  request += "\r\nConnection: close\r\n\r\n";
  request += body;
  return request;
}

std::string XmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace platform::discovery
