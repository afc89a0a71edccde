// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "network/discovery/HttpReply.h"
#include "network/discovery/WsdExchange.h"
#include "network/discovery/WsdMessages.h"
#include "network/discovery/WsdParsers.h"
#include "network/discovery/XmlReader.h"

// The WS-Discovery replies as peers send them, recorded from wsdd in the test network, and
// hand-made ones that a broken or hostile peer could send.
namespace {

using namespace platform::discovery;

// Cuts the compiled-in source path at its last "/discovery/", so
// ".../tests/discovery/WsdParsersTest.cpp" turns into ".../tests/fuzz/corpus/" plus the name. The
// tests therefore need the source tree at the path it had when compiled. An unreadable file fails
// the test through EXPECT and still returns an empty string, because gtest's ASSERT macros cannot
// be used in a function that returns a value.
std::string Recorded(const std::string& name) {
  const std::string here = __FILE__;
  const std::string path = here.substr(0, here.rfind("/discovery/")) + "/fuzz/corpus/" + name;
  // Binary mode keeps the bytes as recorded on every platform. The HTTP recording is searched for
  // "\r\n\r\n" later, which a text-mode translation of line ends could destroy.
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_FALSE(bytes.str().empty()) << "missing recording " << path;
  return bytes.str();
}

// Default RelatesTo of Parts and the id that the exchange fixture registers in SetUp. The two must
// stay equal, or replies built from default parts would no longer count as answers to our probe.
constexpr const char* kProbeId = "urn:uuid:1eedf300-0d71-4960-9679-80be80a8bca2";
// Must equal the RelatesTo inside the recorded IPv4 ResolveMatches, which is compared with it. The
// exchange tests reuse it as the id of a Resolve of ours.
constexpr const char* kResolveId = "urn:uuid:1f5291d1-7676-4feb-a8f0-f3d44e80bd88";
// Also the endpoint address inside the recorded wsdd ResolveMatches, so it cannot be changed
// without changing that recording.
constexpr const char* kEndpoint = "urn:uuid:11111111-2222-3333-4444-555555555501";

// A reply assembled from parts, so that each case changes one thing.
struct Parts {
  std::string soap = "http://www.w3.org/2003/05/soap-envelope";
  std::string discovery = "http://schemas.xmlsoap.org/ws/2005/04/discovery";
  // Action and body are separate fields so that a case can make them disagree. A proper
  // ResolveMatches has to set both.
  std::string action = "ProbeMatches";
  std::string body = "ProbeMatches";
  std::string messageId = "urn:uuid:aaaaaaaa-0000-4000-8000-000000000001";
  std::string relatesTo = kProbeId;
  std::string endpoint = kEndpoint;
  // The prefixes are written into text, so they must be ones that Build declares. "pub:Computer"
  // is what makes the default reply count as coming from a computer.
  std::string types = "wsdp:Device pub:Computer";
  // Empty by default, which leaves the XAddrs element out. In the exchange tests such an answer
  // has no location yet and still needs a Resolve.
  std::string xaddrs;
  std::string prologue = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
};

// Values are pasted in without escaping, which is what lets a case put CDATA, entities, control
// bytes or broken UTF-8 into a field. An empty messageId, relatesTo or xaddrs drops its whole
// element instead of leaving an empty one. The action URI keeps the 2005 namespace even when the
// discovery field changes, so that case alters just the element namespace.
std::string Build(const Parts& p) {
  // The inner element follows the body and not the action, so a reply whose action disagrees is
  // still well formed inside. Any body other than "ProbeMatches" gets a ResolveMatch.
  const std::string item = p.body == "ProbeMatches" ? "ProbeMatch" : "ResolveMatch";
  std::string out = p.prologue + "<s:Envelope xmlns:s=\"" + p.soap +
                    "\" xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" xmlns:d=\"" + p.discovery +
                    "\" xmlns:wsdp=\"http://schemas.xmlsoap.org/ws/2006/02/devprof\" "
                    "xmlns:pub=\"http://schemas.microsoft.com/windows/pub/2005/07\"><s:Header>"
                    "<a:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/" + p.action + "</a:Action>";
  if (!p.messageId.empty()) out += "<a:MessageID>" + p.messageId + "</a:MessageID>";
  if (!p.relatesTo.empty()) out += "<a:RelatesTo>" + p.relatesTo + "</a:RelatesTo>";
  out += "</s:Header><s:Body><d:" + p.body + "><d:" + item + "><a:EndpointReference><a:Address>" + p.endpoint +
         "</a:Address></a:EndpointReference><d:Types>" + p.types + "</d:Types>";
  if (!p.xaddrs.empty()) out += "<d:XAddrs>" + p.xaddrs + "</d:XAddrs>";
  out += "</d:" + item + "></d:" + p.body + "></s:Body></s:Envelope>";
  return out;
}

// Takes a plain function pointer, so just lambdas without captures fit. Each call starts from
// fresh defaults, and no case can carry a change over into another.
Parts With(void (*change)(Parts&)) {
  Parts parts;
  change(parts);
  return parts;
}

TEST(WsdParsers, DiscoveryRepliesAreReadByNamespaceAndRefusedWhenMalformed) {
  const std::string good = Build(Parts{});
  std::string deep = "<r>";
  for (int i = 0; i < 100; ++i) deep += "<e>";
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
    // The last two fields are compared for accepted replies alone, so refused rows leave them at
    // their defaults.
    size_t matches = 1;
    bool isComputer = true;
  };
  // Some rows splice the good reply. "Mismatched end tag" drops the last 11 bytes, "s:Envelope>",
  // keeps the "</" before them and appends a wrong name. The DOCTYPE rows replace everything
  // before the envelope, because a DOCTYPE has to come ahead of the root element. The oversized
  // row puts 70000 bytes into one field, past the 65536 of 64 KiB.
  const Case cases[] = {
      {"recorded wsdd ProbeMatches", Recorded("FuzzWsdProbeMatch/wsdd-probematches-ipv4.xml"), true},
      {"recorded wsdd ResolveMatches", Recorded("FuzzWsdProbeMatch/wsdd-resolvematches-ipv6.xml"), true},
      {"recorded wsdd2 ProbeMatches", Recorded("FuzzWsdProbeMatch/wsdd2-probematches-ipv4.xml"), true},
      {"other prefixes, same URIs", good, true},
      {"SOAP 1.1 envelope", Build(With([](Parts& p) { p.soap = "http://schemas.xmlsoap.org/soap/envelope/"; })), false},
      {"the 2009 discovery namespace",
       Build(With([](Parts& p) { p.discovery = "http://docs.oasis-open.org/ws-dd/ns/discovery/2009/01"; })), false},
      {"action and body disagree", Build(With([](Parts& p) { p.body = "ResolveMatches"; })), false},
      {"no RelatesTo", Build(With([](Parts& p) { p.relatesTo.clear(); })), false},
      {"no MessageID", Build(With([](Parts& p) { p.messageId.clear(); })), false},
      {"endpoint with a blank", Build(With([](Parts& p) { p.endpoint = "urn:uuid:a b"; })), false},
      {"pub prefix bound elsewhere",
       [&] {
         // Both strings are 19 bytes, and the prefix stays declared, just with another URI. The
         // reply must still parse but no longer count as a computer, which shows that the type is
         // judged by its namespace and not by the letters "pub".
         std::string bytes = good;
         bytes.replace(bytes.find("windows/pub/2005/07"), 19, "windows/pub/2099/99");
         return bytes;
       }(),
       true, 1, false},
      {"endpoint in CDATA", Build(With([](Parts& p) { p.endpoint = "<![CDATA[urn:uuid:c]]>"; })), true},
      {"comment and processing instruction",
       Build(With([](Parts& p) { p.prologue = "\xEF\xBB\xBF<?xml version='1.0'?><!-- c --><?pi x?>"; })), true},
      {"latin-1 declared", Build(With([](Parts& p) { p.prologue = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"; })),
       false},
      {"entity expansion",
       "<!DOCTYPE s [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>" + good.substr(good.find("<s:Env")), false},
      {"external entity", "<!DOCTYPE s SYSTEM \"file:///etc/passwd\">" + good.substr(good.find("<s:Env")), false},
      {"undeclared entity", Build(With([](Parts& p) { p.endpoint = "urn:&passwd;"; })), false},
      {"character reference to a control", Build(With([](Parts& p) { p.endpoint = "urn:&#1;"; })), false},
      {"raw control character", Build(With([](Parts& p) { p.endpoint = "urn:\x01x"; })), false},
      {"invalid UTF-8", Build(With([](Parts& p) { p.types = "wsdp:Device \xC0\xAF"; })), false},
      {"three-byte overlong slash", Build(With([](Parts& p) { p.types = "wsdp:Device \xE0\x80\xAF"; })), false},
      {"unbound prefix", "<x:Envelope/>", false},
      {"mismatched end tag", good.substr(0, good.size() - 11) + "Envelopf>", false},
      {"truncated", good.substr(0, good.size() / 2), false},
      {"two roots", good + "<again/>", false},
      {"nested a hundred deep", deep, false},
      {"larger than 64 KiB", Build(With([](Parts& p) { p.types = std::string(70000, 'x'); })), false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WsdReply reply;
    std::string error;
    // ASSERT and not EXPECT, since the checks below index into matches. A wrong verdict therefore
    // ends the whole test, and the later rows do not run.
    ASSERT_EQ(ParseDiscoveryReply(c.bytes, reply, error), c.ok) << error;
    if (!c.ok) {
      // A refusal has to come with a reason. The string is new for each row, so text in it can
      // only be from this call.
      EXPECT_FALSE(error.empty());
      continue;
    }
    // The count is asserted before matches[0] is read, because indexing an empty list would be
    // undefined behaviour.
    ASSERT_EQ(reply.matches.size(), c.matches);
    EXPECT_EQ(reply.matches[0].isComputer, c.isComputer);
    EXPECT_FALSE(reply.matches[0].endpoint.empty());
  }
}

TEST(WsdParsers, RecordedResolveMatchCarriesItsXAddrs) {
  WsdReply reply;
  std::string error;
  ASSERT_TRUE(ParseDiscoveryReply(Recorded("FuzzWsdProbeMatch/wsdd-resolvematches-ipv4.xml"), reply, error)) << error;
  EXPECT_EQ(reply.kind, WsdReplyKind::ResolveMatches);
  // The parser hands the id back as it stood in the reply. Matching it to a request that was sent
  // is the work of the exchange, not of the parser.
  EXPECT_EQ(reply.relatesTo, kResolveId);
  ASSERT_EQ(reply.matches.size(), 1u);
  EXPECT_EQ(reply.matches[0].endpoint, kEndpoint);
  EXPECT_EQ(reply.matches[0].xaddrs,
            std::vector<std::string>{"http://10.79.0.2:5357/11111111-2222-3333-4444-555555555501"});
}

TEST(WsdParsers, XAddrsAreTakenOnlyForTheAnsweringHostOverHttp) {
  // A DNS label holds up to 63 bytes, a name up to 253.
  const std::string label63 = "http://" + std::string(63, 'a') + ":5357/";
  const std::string label64 = "http://" + std::string(64, 'a') + ":5357/";
  const std::string inner63 = "http://nas." + std::string(62, 'b') + "c.local:5357/";
  const std::string inner64 = "http://nas." + std::string(63, 'b') + "c.local:5357/";
  std::string name253;
  for (int label = 0; label < 4; ++label) name253 += std::string(label < 3 ? 63 : 61, 'd') + (label < 3 ? "." : "");
  const std::string long253 = "http://" + name253 + ":5357/";
  const std::string long254 = "http://" + name253 + "d:5357/";
  struct Case {
    const char* url;
    const char* from;
    XAddrVerdict verdict;
    const char* path = "";
    int port = 0;
  };
  const Case cases[] = {
      {"http://10.0.0.5:5357/uuid-1", "10.0.0.5", XAddrVerdict::Accepted, "/uuid-1", 5357},
      {"HTTP://10.0.0.5:5357", "10.0.0.5", XAddrVerdict::Accepted, "/", 5357},
      {"http://10.0.0.5:5357/a?b=c#frag", "10.0.0.5", XAddrVerdict::Accepted, "/a?b=c", 5357},
      {"http://[fe80::1]:5357/u", "fe80::1", XAddrVerdict::Accepted, "/u", 5357},
      {"http://[fe80::1%25eth7]:5357/u", "fe80::1", XAddrVerdict::Accepted, "/u", 5357},
      // wsdd2 serves its metadata beside discovery, on 3702; any port of the answerer is its own.
      {"http://10.79.0.2:3702/01234567-89ab-cdef-0123-456789abcd01", "10.79.0.2", XAddrVerdict::Accepted,
       "/01234567-89ab-cdef-0123-456789abcd01", 3702},
      {"http://10.0.0.5/", "10.0.0.5", XAddrVerdict::Accepted, "/", 80},
      {"http://10.0.0.5:65535/", "10.0.0.5", XAddrVerdict::Accepted, "/", 65535},
      {"http://[fe80::1]/u", "fe80::1", XAddrVerdict::Accepted, "/u", 80},
      // A name is never looked up: the location is the answerer's address on the URL's port.
      {"http://vm:3702/01234567-89ab-cdef-0123-456789abcd01", "fe80::e8a0:b6ff:fe98:1b4d", XAddrVerdict::HostName,
       "/01234567-89ab-cdef-0123-456789abcd01", 3702},
      {"http://router.example:5357/", "10.0.0.5", XAddrVerdict::HostName, "/", 5357},
      {"http://nas.local./x", "fe80::1", XAddrVerdict::HostName, "/x", 80},
      {label63.c_str(), "fe80::1", XAddrVerdict::HostName, "/", 5357},
      {inner63.c_str(), "fe80::1", XAddrVerdict::HostName, "/", 5357},
      {long253.c_str(), "fe80::1", XAddrVerdict::HostName, "/", 5357},
      {label64.c_str(), "fe80::1", XAddrVerdict::OtherHost},
      {inner64.c_str(), "fe80::1", XAddrVerdict::OtherHost},
      {long254.c_str(), "fe80::1", XAddrVerdict::OtherHost},
      {"http://10.0.0.6:5357/uuid", "10.0.0.5", XAddrVerdict::OtherHost},
      {"http://10.0.0.6:3702/uuid", "10.0.0.5", XAddrVerdict::OtherHost},
      {"http://0x0a000005:5357/", "10.0.0.5", XAddrVerdict::OtherHost},
      {"http://10.5:5357/", "10.0.0.5", XAddrVerdict::OtherHost},
      {"http://[::ffff:10.0.0.5]:5357/", "10.0.0.5", XAddrVerdict::OtherHost},
      {"http://[fe80::2]:5357/", "fe80::1", XAddrVerdict::OtherHost},
      {"http://[vm]:3702/", "fe80::1", XAddrVerdict::OtherHost},
      {"http://-vm:3702/", "fe80::1", XAddrVerdict::OtherHost},
      {"http://v..m:3702/", "fe80::1", XAddrVerdict::OtherHost},
      {"http://v_m:3702/", "fe80::1", XAddrVerdict::OtherHost},
      {"http://10.0.0.5:5357/", "not-an-address", XAddrVerdict::OtherHost},
      {"https://10.0.0.5:5358/", "10.0.0.5", XAddrVerdict::NotHttp},
      {"file:///etc/passwd", "10.0.0.5", XAddrVerdict::NotHttp},
      {"http://user@10.0.0.5:5357/", "10.0.0.5", XAddrVerdict::Malformed},
      {"http://10.0.0.5:5357x/", "10.0.0.5", XAddrVerdict::Malformed},
      {"http://10.0.0.5:0/", "10.0.0.5", XAddrVerdict::Malformed},
      {"http://10.0.0.5:65536/", "10.0.0.5", XAddrVerdict::Malformed},
      {"http://10.0.0.5:5357/a\x01", "10.0.0.5", XAddrVerdict::Malformed},
      {"http://[fe80::1:5357/", "fe80::1", XAddrVerdict::Malformed},
      {"http://:5357/", "10.0.0.5", XAddrVerdict::Malformed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    MetadataLocation location;
    EXPECT_EQ(CheckXAddr(c.url, c.from, location), c.verdict) << XAddrVerdictName(CheckXAddr(c.url, c.from, location));
    if (c.verdict == XAddrVerdict::Accepted || c.verdict == XAddrVerdict::HostName) {
      EXPECT_EQ(location.address, c.from);
      EXPECT_EQ(location.port, c.port);
      EXPECT_EQ(location.path, c.path);
    } else {
      EXPECT_TRUE(location.address.empty());
    }
  }
}

TEST(WsdParsers, ComputerTextInEveryFormAndNamesWithAnyBytes) {
  struct Case {
    // A std::string and not a C string, because one row holds a NUL byte. That row gives the
    // length 5 explicitly; without it the text would end at "NA" and pass as a valid name.
    std::string text;
    bool ok;
    const char* name = "";
    const char* workgroup = "";
    bool isDomain = false;
    bool notJoined = false;
  };
  // The name ends at the first '/' or '\', so "EVIL\..\C$" gives "EVIL". Blanks around the parts
  // are trimmed and the keyword may be in any case. A bad or unknown second part costs just the
  // workgroup, while a bad name refuses the whole text. The length limit lies between 63 and 64
  // bytes.
  const Case cases[] = {
      {"HOSTA/Workgroup:LABGROUP", true, "HOSTA", "LABGROUP"},
      {"hostb/Domain:LABDOM", true, "hostb", "LABDOM", true},
      {"WIN10\\Workgroup:WORKGROUP", true, "WIN10", "WORKGROUP"},
      {"WIN10\\NotJoined", true, "WIN10", "", false, true},
      {"LAPTOP/Domain:corp.example.com", true, "LAPTOP", "corp.example.com", true},
      {"  NAS / workgroup: HOME ", true, "NAS", "HOME"},
      {"NAS", true, "NAS"},
      {"NAS/Workgroup:", true, "NAS"},
      {"NAS/Workgroup:BAD*GROUP", true, "NAS"},
      {"NAS/Printer:X", true, "NAS"},
      {"EVIL\\..\\C$", true, "EVIL"},
      {"\xC3\x89TOILE/Workgroup:WG", true, "\xC3\x89TOILE", "WG"},
      {std::string(63, 'N'), true, "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN"},
      {std::string(64, 'N'), false},
      {"/Workgroup:WG", false},
      {"", false},
      {"...", false},
      {"a:b/Workgroup:WG", false},
      {"NA*ME", false},
      {"NAME?", false},
      {"<NAME>", false},
      {"NA\"ME", false},
      {"NA|ME", false},
      {std::string("NA\0ME", 5), false},
      {"NA\x7FME", false},
      {"NA\xC2\x85ME", false},
      {"NA\xFFME", false},
      {"NA\xED\xA0\x80ME", false},
      // Overlong three-byte forms of '/' and '\', which the byte-wise check would not see.
      {"NA\xE0\x80\xAFME", false},
      {"NA\xE0\x81\x9CME", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ComputerInfo info;
    // The refused rows stop at this verdict; what they leave in info is not checked.
    ASSERT_EQ(ParseComputerText(c.text, info), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(info.name, c.name);
    EXPECT_EQ(info.workgroup, c.workgroup);
    EXPECT_EQ(info.isDomain, c.isDomain);
    EXPECT_EQ(info.notJoined, c.notJoined);
  }
}

// Wraps a section in a GetResponse envelope, again without escaping. The section has to use the
// prefixes declared here, p and c, which differ on purpose from those of Build: the parser must go
// by URI.
std::string Metadata(const std::string& relatesTo, const std::string& section) {
  return "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\" "
         "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
         "xmlns:x=\"http://schemas.xmlsoap.org/ws/2004/09/mex\" xmlns:p=\"http://schemas.xmlsoap.org/ws/2006/02/devprof\" "
         "xmlns:c=\"http://schemas.microsoft.com/windows/pub/2005/07\"><e:Header>"
         "<a:Action>http://schemas.xmlsoap.org/ws/2004/09/transfer/GetResponse</a:Action>"
         "<a:MessageID>urn:uuid:m</a:MessageID><a:RelatesTo>" + relatesTo + "</a:RelatesTo></e:Header><e:Body>"
         "<x:Metadata><x:MetadataSection Dialect=\"http://schemas.xmlsoap.org/ws/2006/02/devprof/Relationship\">" +
         section + "</x:MetadataSection></x:Metadata></e:Body></e:Envelope>";
}

TEST(WsdParsers, MetadataNamesTheComputerOnlyInAnswerToOurGet) {
  const std::string host = "<p:Relationship><p:Host><c:Computer>NAS\\Workgroup:HOME</c:Computer></p:Host></p:Relationship>";
  struct Case {
    const char* name;
    std::string bytes;
    // The id of the Get that the reply should answer. For the recordings it has to be the
    // RelatesTo stored in the file.
    std::string getId;
    bool ok;
    // Kept apart from ok because a device without a computer, such as a printer, sends a perfectly
    // valid reply. That row expects success with hasComputer false and empty names.
    bool hasComputer = false;
    const char* computer = "";
    const char* workgroup = "";
  };
  // A computer element in another namespace is passed over and the reply still succeeds, but one
  // in the right namespace with an unusable name refuses the reply. In that row the part before
  // the first separator is "..", which is no name.
  const Case cases[] = {
      {"recorded wsdd, workgroup", Recorded("FuzzWsdMetadata/wsdd-metadata-workgroup.xml"),
       "urn:uuid:36b1eb9b-76ea-4273-b9bc-ba89c6aec5eb", true, true, "HOSTA", "LABGROUP"},
      {"recorded wsdd, domain", Recorded("FuzzWsdMetadata/wsdd-metadata-domain.xml"),
       "urn:uuid:ed5c5a17-686b-46ce-ba19-5edf93f76abc", true, true, "hostb", "LABDOM"},
      {"recorded wsdd2", Recorded("FuzzWsdMetadata/wsdd2-metadata-workgroup.xml"),
       "urn:uuid:11111111-2222-4333-8444-555555555555", true, true, "IOH1", "LABGROUP"},
      {"hand-made", Metadata("urn:uuid:g", host), "urn:uuid:g", true, true, "NAS", "HOME"},
      {"answer to another Get", Metadata("urn:uuid:other", host), "urn:uuid:g", false},
      {"a printer: no computer", Metadata("urn:uuid:g", "<p:ThisModel/>"), "urn:uuid:g", true, false},
      {"computer in a foreign namespace",
       [&] {
         std::string bytes = Metadata("urn:uuid:g", host);
         bytes.replace(bytes.find("windows/pub/2005/07"), 19, "windows/pub/2005/08");
         return bytes;
       }(),
       "urn:uuid:g", true, false},
      {"unusable computer name",
       Metadata("urn:uuid:g", "<p:Relationship><p:Host><c:Computer>..\\x/Workgroup:W</c:Computer></p:Host></p:Relationship>"),
       "urn:uuid:g", false},
      {"not a GetResponse",
       [&] {
         std::string bytes = Metadata("urn:uuid:g", host);
         // The first "GetResponse" in the text is the end of the Action URI, so this turns the
         // action into ".../transfer/Get" and leaves the rest of the envelope valid.
         bytes.replace(bytes.find("GetResponse"), 11, "Get");
         return bytes;
       }(),
       "urn:uuid:g", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WsdMetadata metadata;
    std::string error;
    ASSERT_EQ(ParseMetadataReply(c.bytes, c.getId, metadata, error), c.ok) << error;
    if (!c.ok) continue;
    // The metadata object is new in each row, so a reply without a computer is compared with
    // default values and not with the names of the row before.
    EXPECT_EQ(metadata.hasComputer, c.hasComputer);
    EXPECT_EQ(metadata.computer.name, c.computer);
    EXPECT_EQ(metadata.computer.workgroup, c.workgroup);
  }
}

TEST(WsdParsers, HttpRepliesAreFramedStrictlyAndCapped) {
  const std::string recorded = Recorded("FuzzHttpReply/wsdd-metadata-workgroup.http");
  struct Case {
    const char* name;
    std::string bytes;
    // Whether the peer has ended the connection. A reply that states no length ends when the
    // connection does, so the same recorded bytes are Complete when closed and NeedMore while
    // still open.
    bool closed;
    HttpProgress progress;
    std::string body = "";
  };
  // In the chunked row "5;x=y" announces five bytes and an extension that is ignored, then "1"
  // brings "!", and "0" ends the body as "hello!". With Content-Length 3 and six bytes present,
  // "abc" is the body and the rest is left out. Sizes over the cap, such as FFFFFF (16777215) or
  // 900000, fail as soon as they are announced, without waiting for the data.
  const Case cases[] = {
      {"recorded wsdd, closed", recorded, true, HttpProgress::Complete, recorded.substr(recorded.find("\r\n\r\n") + 4)},
      {"recorded wsdd, still open", recorded, false, HttpProgress::NeedMore},
      {"length satisfied", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdef", false, HttpProgress::Complete, "abc"},
      {"length short of the bytes", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc", false, HttpProgress::NeedMore},
      {"closed short of the length", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc", true, HttpProgress::Failed},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=y\r\nhello\r\n1\r\n!\r\n0\r\n\r\n", false,
       HttpProgress::Complete, "hello!"},
      {"chunked, unfinished", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel", false,
       HttpProgress::NeedMore},
      {"chunk larger than the cap", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFF\r\nx", false,
       HttpProgress::Failed},
      {"chunk size not hex", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false, HttpProgress::Failed},
      {"both framings", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n", false,
       HttpProgress::Failed},
      {"conflicting lengths", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", false,
       HttpProgress::Failed},
      {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false, HttpProgress::Failed},
      {"length beyond the cap", "HTTP/1.1 200 OK\r\nContent-Length: 900000\r\n\r\n", false, HttpProgress::Failed},
      {"gzip coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n", false, HttpProgress::Failed},
      {"not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", true, HttpProgress::Failed},
      {"four-digit status", "HTTP/1.1 2000 OK\r\n\r\n", true, HttpProgress::Failed},
      {"not HTTP", "SSH-2.0-OpenSSH_9.2\r\n\r\n", true, HttpProgress::Failed},
      {"folded header", "HTTP/1.1 200 OK\r\nX: a\r\n b\r\n\r\n", true, HttpProgress::Failed},
      {"bare line feeds", "HTTP/1.0 200 OK\nServer: x\n\nbody", true, HttpProgress::Complete, "body"},
      {"endless header", "HTTP/1.1 200 OK\r\nX: " + std::string(20000, 'a'), false, HttpProgress::Failed},
      {"closed inside the header", "HTTP/1.1 200 OK\r\nX: a", true, HttpProgress::Failed},
      {"larger than 64 KiB", "HTTP/1.0 200 OK\r\n\r\n" + std::string(kMaxHttpReplyBytes, 'x'), false,
       HttpProgress::Failed},
      // Found by fuzzing: a reply complete within the cap was refused when one read brought it
      // together with further bytes past the cap, so the verdict depended on how reads split.
      {"complete within the cap, more bytes after it",
       "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc" + std::string(kMaxHttpReplyBytes, 'x'), false,
       HttpProgress::Complete, "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string body;
    std::string error;
    ASSERT_EQ(ParseHttpReply(c.bytes, c.closed, body, error), c.progress) << error;
    // The body has a meaning only for a complete reply, so NeedMore and Failed rows do not look at
    // it.
    if (c.progress == HttpProgress::Complete) {
      EXPECT_EQ(body, c.body);
    }
  }
}

TEST(WsdMessages, OurMessagesParseAndEscapeWhatPeersGaveUs) {
  const std::string id = NewMessageId();
  // "urn:uuid:" takes 9 characters and a UUID 36, together 45. The size is asserted first because
  // the checks below index into the string.
  ASSERT_EQ(id.size(), 45u);
  EXPECT_EQ(id.substr(0, 9), "urn:uuid:");
  // The version digit is character 14 of a UUID, counted from 0, and 9 + 14 = 23. Version 4 marks
  // a random one.
  EXPECT_EQ(id[23], '4');
  EXPECT_NE(id, NewMessageId());

  XmlDocument probe;
  std::string error;
  ASSERT_TRUE(probe.Parse(BuildProbe(id), error)) << error;
  const XmlElement* body = probe.Child(probe.Root(), wsd::kSoap, "Body");
  ASSERT_NE(body, nullptr);
  const XmlElement* probeElement = probe.Child(*body, wsd::kDiscovery, "Probe");
  ASSERT_NE(probeElement, nullptr);
  const XmlElement* types = probe.Child(*probeElement, wsd::kDiscovery, "Types");
  ASSERT_NE(types, nullptr);
  std::string uri;
  // "wsdp:Device" is text content, so XML parsing alone does not check its prefix. A peer has to
  // resolve it from the declarations in scope, and an undeclared prefix would leave the probe
  // without meaning.
  ASSERT_TRUE(probe.ResolvePrefix(*types, "wsdp", uri));
  EXPECT_EQ(uri, wsd::kDevices);

  // An endpoint address comes from the network; in our Get it must stay one text node.
  const std::string hostile = "urn:x</wsa:To><wsa:Action>evil&amp;";
  XmlDocument get;
  ASSERT_TRUE(get.Parse(BuildGet(id, hostile, "urn:uuid:us"), error)) << error;
  const XmlElement* header = get.Child(get.Root(), wsd::kSoap, "Header");
  ASSERT_NE(header, nullptr);
  // Unescaped, the address would have closed To and added an Action of its own, giving two here.
  // Exactly one shows that the markup stayed text.
  ASSERT_EQ(get.Children(*header, wsd::kAddressing, "Action").size(), 1u);
  EXPECT_EQ(get.Child(*header, wsd::kAddressing, "To")->text, hostile);

  const std::string post = BuildHttpPost(MetadataLocation{"fe80::1", 5357, "/u"}, "<x/>");
  // An IPv6 address needs brackets in the Host header, or its colons could not be told from the
  // one before the port. The comparison also fixes the order, with Host directly followed by
  // Content-Type.
  EXPECT_EQ(post.substr(0, post.find("\r\nContent-Type")), "POST /u HTTP/1.1\r\nHost: [fe80::1]:5357");
  EXPECT_EQ(post.substr(post.size() - 4), "<x/>");
}

// The exchange: which replies count, and what each endpoint still needs.
class WsdExchangeTest : public ::testing::Test {
 protected:
  // Registers the probe that default Parts relate to; without it each default reply would be
  // Unrelated. gtest builds a new fixture for each test, so no exchange state passes between them.
  void SetUp() override { exchange.ProbeSent(kProbeId); }
  WsdExchange exchange;
};

// The steps run in order on one exchange and depend on each other: the duplicates need the first
// answer to have been taken, and the last step closes the window for good.
TEST_F(WsdExchangeTest, RepliesToProbesNeverSentDuplicatesAndLateOnesAreNotTaken) {
  struct Step {
    const char* name;
    Parts parts;
    const char* from;
    bool closeFirst;
    DatagramOutcome outcome;
  };
  Parts first;
  Parts again = first;
  // Same endpoint and same address under a new id. It is still a Duplicate, so repeats are
  // recognised by who answers and not by MessageID alone.
  again.messageId = "urn:uuid:aaaaaaaa-0000-4000-8000-000000000002";
  const Step steps[] = {
      {"to a probe never sent", With([](Parts& p) { p.relatesTo = "urn:uuid:not-ours"; }), "10.0.0.5", false,
       DatagramOutcome::Unrelated},
      {"first answer", first, "10.0.0.5", false, DatagramOutcome::Accepted},
      {"the same message again", first, "10.0.0.5", false, DatagramOutcome::Duplicate},
      {"a repeat with a fresh MessageID", again, "10.0.0.5", false, DatagramOutcome::Duplicate},
      {"not XML", With([](Parts& p) { p.prologue = "garbage"; }), "10.0.0.5", false, DatagramOutcome::Malformed},
      {"a resolve match nobody asked for", With([](Parts& p) {
         // Both names change together so that the reply parses. It relates to our probe's id, but
         // no Resolve was sent under that id, hence Unrelated and not Malformed.
         p.action = p.body = "ResolveMatches";
         p.messageId = "urn:uuid:r";
       }),
       "10.0.0.5", false, DatagramOutcome::Unrelated},
      {"another device after the window", With([](Parts& p) {
         // A new device with a valid RelatesTo, so nothing but the closed window can turn it away.
         p.messageId = "urn:uuid:late";
         p.endpoint = "urn:uuid:late-device";
       }),
       "10.0.0.9", true, DatagramOutcome::Late},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.closeFirst) exchange.CloseProbes();
    EXPECT_EQ(exchange.OnDatagram(Build(step.parts), step.from, 0), step.outcome);
  }
  ASSERT_EQ(exchange.Endpoints().size(), 1u);
  EXPECT_EQ(exchange.Endpoints()[0].answers.size(), 1u);
  EXPECT_EQ(exchange.Counts().accepted, 1);
}

TEST_F(WsdExchangeTest, ResolveIsTakenOnlyFromTheAddressAskedAndForTheEndpointAsked) {
  ASSERT_EQ(exchange.OnDatagram(Build(Parts{}), "10.0.0.5", 0), DatagramOutcome::Accepted);
  ASSERT_EQ(exchange.NeedingResolve().size(), 1u);
  // The answer moves from needing a Resolve to waiting for one, which keeps the same Resolve from
  // being sent again.
  exchange.ResolveSent(0, 0, kResolveId);
  EXPECT_TRUE(exchange.NeedingResolve().empty());
  EXPECT_TRUE(exchange.ResolvesPending());
  // Closing the probe window must not shut out Resolve answers: the last reply below arrives after
  // it and is still accepted.
  exchange.CloseProbes();

  const auto resolve = [](const char* messageId, const char* endpoint, const char* relatesTo) {
    Parts parts;
    parts.action = parts.body = "ResolveMatches";
    parts.messageId = messageId;
    parts.endpoint = endpoint;
    parts.relatesTo = relatesTo;
    parts.xaddrs = "http://10.0.0.5:5357/u";
    return Build(parts);
  };
  // Each reply gets one thing wrong: first the sender, then the id, then the endpoint. None of
  // them may end the waiting, or a stray reply could keep the real one from being taken.
  EXPECT_EQ(exchange.OnDatagram(resolve("urn:uuid:r1", kEndpoint, kResolveId), "10.0.0.66", 0),
            DatagramOutcome::Unrelated);
  EXPECT_EQ(exchange.OnDatagram(resolve("urn:uuid:r2", kEndpoint, "urn:uuid:other"), "10.0.0.5", 0),
            DatagramOutcome::Unrelated);
  EXPECT_EQ(exchange.OnDatagram(resolve("urn:uuid:r3", "urn:uuid:someone-else", kResolveId), "10.0.0.5", 0),
            DatagramOutcome::Duplicate);
  EXPECT_TRUE(exchange.ResolvesPending());
  EXPECT_EQ(exchange.OnDatagram(resolve("urn:uuid:r4", kEndpoint, kResolveId), "10.0.0.5", 0),
            DatagramOutcome::Accepted);
  EXPECT_FALSE(exchange.ResolvesPending());
  // The Resolve fills in the location of the answer already held for this address; it does not add
  // another answer.
  const WsdAnswer& answer = exchange.Endpoints()[0].answers[0];
  ASSERT_TRUE(answer.location.has_value());
  EXPECT_EQ(answer.location->path, "/u");
}

TEST_F(WsdExchangeTest, XAddrsToOtherHostsOrSchemesAreRefusedAndNeedNoResolve) {
  Parts parts;
  // In order: another host, another scheme, a usable URL and a second usable one. The first two
  // are counted as refused, and the third wins because it is the first that passes.
  parts.xaddrs = "http://192.168.1.1:80/ https://10.0.0.5:8080/ http://10.0.0.5:5357/good http://10.0.0.5:80/second";
  ASSERT_EQ(exchange.OnDatagram(Build(parts), "10.0.0.5", 0), DatagramOutcome::Accepted);
  EXPECT_EQ(exchange.Counts().refusedXAddrs, 2);
  EXPECT_EQ(exchange.Endpoints()[0].answers[0].location->path, "/good");

  Parts elsewhere;
  elsewhere.messageId = "urn:uuid:second";
  elsewhere.endpoint = "urn:uuid:second-device";
  elsewhere.xaddrs = "http://192.168.1.1:5357/";
  // The datagram itself is accepted although its XAddr is not. The device stays known, just
  // without a location.
  ASSERT_EQ(exchange.OnDatagram(Build(elsewhere), "10.0.0.6", 0), DatagramOutcome::Accepted);
  EXPECT_FALSE(exchange.Endpoints()[1].answers[0].location.has_value());
  // It offered XAddrs, all refused: a Resolve would only bring the same ones back.
  EXPECT_TRUE(exchange.NeedingResolve().empty());
}

TEST_F(WsdExchangeTest, AnEndpointAnsweringFromSeveralAddressesIsQueriedWhereItCanBeTold) {
  const auto answer = [&](const char* messageId, const char* endpoint, const char* from) {
    Parts parts;
    parts.messageId = messageId;
    parts.endpoint = endpoint;
    return exchange.OnDatagram(Build(parts), from, 0);
  };
  // One computer over IPv4 and IPv6: only IPv4 is asked.
  answer("urn:uuid:1", "urn:uuid:dual", "fe80::5");
  // The IPv6 answer came first, so the choice of IPv4 depends on the address family and not on the
  // order of arrival.
  answer("urn:uuid:2", "urn:uuid:dual", "10.0.0.5");
  // Two clones with one identity: both are asked, their names keep them apart.
  answer("urn:uuid:3", "urn:uuid:clone", "10.0.0.7");
  answer("urn:uuid:4", "urn:uuid:clone", "10.0.0.8");
  answer("urn:uuid:5", "urn:uuid:v6only", "fe80::9");
  ASSERT_EQ(exchange.Endpoints().size(), 3u);
  const auto addresses = [](const WsdEndpoint& endpoint) {
    std::vector<std::string> found;
    for (const WsdAnswer* a : WsdExchange::AnswersToQuery(endpoint)) found.push_back(a->address);
    return found;
  };
  // Endpoints keep the order in which they were first heard, which is what these indexes rely on.
  EXPECT_EQ(addresses(exchange.Endpoints()[0]), std::vector<std::string>{"10.0.0.5"});
  EXPECT_EQ(addresses(exchange.Endpoints()[1]), (std::vector<std::string>{"10.0.0.7", "10.0.0.8"}));
  EXPECT_EQ(addresses(exchange.Endpoints()[2]), std::vector<std::string>{"fe80::9"});
}

// Cloned machines started in the same second draw the same MessageIDs (wsdd2 seeds them from the
// start time and the machine id): a MessageID is a duplicate only from the sender that sent it.
TEST_F(WsdExchangeTest, TheSameMessageIdFromAnotherSenderIsAnotherReply) {
  struct Step {
    const char* name;
    const char* endpoint;
    const char* from;
    int channel;
    DatagramOutcome outcome;
  };
  const Step steps[] = {
      {"the first clone", "urn:uuid:clone", "10.0.0.7", 0, DatagramOutcome::Accepted},
      {"its copy of the reply", "urn:uuid:clone", "10.0.0.7", 0, DatagramOutcome::Duplicate},
      {"the second clone", "urn:uuid:clone", "10.0.0.8", 0, DatagramOutcome::Accepted},
      {"another device", "urn:uuid:other", "10.0.0.9", 0, DatagramOutcome::Accepted},
      {"its copy", "urn:uuid:other", "10.0.0.9", 0, DatagramOutcome::Duplicate},
      // One link-local address on two links is two machines.
      {"a link-local sender", "urn:uuid:v6-a", "fe80::1", 1, DatagramOutcome::Accepted},
      {"the same address on another link", "urn:uuid:v6-b", "fe80::1", 2, DatagramOutcome::Accepted},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    Parts parts;
    parts.messageId = "urn:uuid:5eed0000-0000-4000-8000-000000000001";
    parts.endpoint = step.endpoint;
    EXPECT_EQ(exchange.OnDatagram(Build(parts), step.from, step.channel), step.outcome);
  }
  ASSERT_EQ(exchange.Endpoints().size(), 4u);
  std::vector<std::string> clones;
  for (const WsdAnswer* answer : WsdExchange::AnswersToQuery(exchange.Endpoints()[0]))
    clones.push_back(answer->address);
  EXPECT_EQ(clones, (std::vector<std::string>{"10.0.0.7", "10.0.0.8"}));
  EXPECT_EQ(exchange.Counts().duplicates, 2);
}

// wsdd2 puts its XAddrs in the ProbeMatch, on port 3702; over IPv6 it names its host instead of
// an address. The recorded replies answer two probes of the recording run.
TEST_F(WsdExchangeTest, Wsdd2IsAskedOnItsOwnPortAndByNameOnlyWhenNoAddressIsGiven) {
  // Added to the probe from SetUp, so three ids are open at once and a reply to any of them
  // counts. They have to match the RelatesTo of the two recordings.
  exchange.ProbeSent("urn:uuid:806e8f8e-6f2d-4dbd-a11d-b3b9c45c70bb");
  exchange.ProbeSent("urn:uuid:542e33f4-d846-4712-9702-1a2b1930059e");
  const std::string ipv4 = Recorded("FuzzWsdProbeMatch/wsdd2-probematches-ipv4.xml");
  const std::string ipv6 = Recorded("FuzzWsdProbeMatch/wsdd2-probematches-ipv6.xml");
  const std::string linkLocal = "fe80::e8a0:b6ff:fe98:1b4d";
  const std::string path = "/01234567-89ab-cdef-0123-456789abcd01";

  // IPv6 goes first so that the host name can be tested while it is all that is known. Once the
  // IPv4 answer is in, it takes over.
  ASSERT_EQ(exchange.OnDatagram(ipv6, linkLocal, 1), DatagramOutcome::Accepted);
  ASSERT_EQ(exchange.Endpoints().size(), 1u);
  const WsdEndpoint& device = exchange.Endpoints()[0];
  EXPECT_TRUE(device.isComputer);
  EXPECT_TRUE(exchange.NeedingResolve().empty());
  EXPECT_FALSE(exchange.ResolvesPending());
  EXPECT_EQ(exchange.Counts().refusedXAddrs, 0);
  // Heard over IPv6 only: the host name stands for the answering address, never looked up.
  std::vector<const WsdAnswer*> asked = WsdExchange::AnswersToQuery(device);
  ASSERT_EQ(asked.size(), 1u);
  std::optional<MetadataLocation> location = WsdExchange::MetadataLocationOf(*asked[0]);
  ASSERT_TRUE(location.has_value());
  EXPECT_EQ(location->address, linkLocal);
  EXPECT_EQ(location->port, 3702);
  EXPECT_EQ(location->path, path);

  // The same device over IPv4 gives an address of its own, and that is what is asked.
  ASSERT_EQ(exchange.OnDatagram(ipv4, "10.79.0.2", 0), DatagramOutcome::Accepted);
  // Queried afresh after the second datagram, since the earlier pointers were taken from the
  // exchange before it added an answer.
  asked = WsdExchange::AnswersToQuery(exchange.Endpoints()[0]);
  ASSERT_EQ(asked.size(), 1u);
  location = WsdExchange::MetadataLocationOf(*asked[0]);
  ASSERT_TRUE(location.has_value());
  EXPECT_EQ(location->address, "10.79.0.2");
  EXPECT_EQ(location->port, 3702);
  EXPECT_EQ(location->path, path);
}

TEST_F(WsdExchangeTest, AHostNameIsTakenOverIpv6OnlyAndAfterAnyAddressOfTheDevice) {
  const auto answer = [&](const char* messageId, const char* endpoint, const char* from, const char* xaddrs) {
    Parts parts;
    parts.messageId = messageId;
    parts.endpoint = endpoint;
    parts.xaddrs = xaddrs;
    return exchange.OnDatagram(Build(parts), from, 0);
  };
  // A second IPv6 address of one device gives a literal: it beats the first one's name.
  answer("urn:uuid:1", "urn:uuid:two-addresses", "fe80::5", "http://nas:3702/by-name");
  answer("urn:uuid:2", "urn:uuid:two-addresses", "fe80::6", "http://[fe80::6]:3702/by-address");
  // Over IPv4 a name is refused: no peer needs it, and the address was there to be written.
  answer("urn:uuid:3", "urn:uuid:v4-named", "10.0.0.7", "http://nas:3702/by-name");
  // A name in one XAddr and the answerer's address in another: the address is used.
  answer("urn:uuid:4", "urn:uuid:both", "fe80::9", "http://nas:3702/by-name http://[fe80::9]:5357/by-address");
  ASSERT_EQ(exchange.Endpoints().size(), 3u);
  // Just the name given over IPv4 counts as refused. The names given over IPv6 are not counted,
  // even where an address was preferred.
  EXPECT_EQ(exchange.Counts().refusedXAddrs, 1);

  const auto asked = [](const WsdEndpoint& endpoint) {
    std::vector<std::string> found;
    for (const WsdAnswer* a : WsdExchange::AnswersToQuery(endpoint)) {
      const std::optional<MetadataLocation> location = WsdExchange::MetadataLocationOf(*a);
      found.push_back(a->address + (location ? " " + location->address + location->path : std::string(" -")));
    }
    return found;
  };
  EXPECT_EQ(asked(exchange.Endpoints()[0]), std::vector<std::string>{"fe80::6 fe80::6/by-address"});
  EXPECT_EQ(asked(exchange.Endpoints()[1]), std::vector<std::string>{"10.0.0.7 -"});
  EXPECT_EQ(asked(exchange.Endpoints()[2]), std::vector<std::string>{"fe80::9 fe80::9/by-address"});
}

TEST_F(WsdExchangeTest, AFloodOfDevicesIsBounded) {
  // Each round has its own MessageID, endpoint and address, so none is dropped as a duplicate and
  // the limit alone can turn one away.
  for (size_t i = 0; i < WsdExchange::kMaxEndpoints + 5; ++i) {
    Parts parts;
    parts.messageId = "urn:uuid:m" + std::to_string(i);
    parts.endpoint = "urn:uuid:d" + std::to_string(i);
    exchange.OnDatagram(Build(parts), "10.0.1." + std::to_string(i), 0);
  }
  EXPECT_EQ(exchange.Endpoints().size(), WsdExchange::kMaxEndpoints);
  // The five devices past the limit are counted, so a full table can be told from a quiet network.
  EXPECT_EQ(exchange.Counts().overflow, 5);
}

}  // namespace
