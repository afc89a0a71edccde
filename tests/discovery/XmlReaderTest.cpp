// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "network/discovery/XmlReader.h"

// The reader's bounds and refusals, each at the edge: a document just within a bound is read
// and one just past it refused, so that the bound and not some other fault is what refuses it.
namespace {

using platform::discovery::XmlDocument;
using platform::discovery::XmlElement;
using platform::discovery::XmlLimits;

std::string Repeat(const std::string& piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

std::string Nested(int depth) {
  return Repeat("<e>", static_cast<size_t>(depth)) + Repeat("</e>", static_cast<size_t>(depth));
}

// A root holding `children` empty elements.
std::string Flat(size_t children) { return "<r>" + Repeat("<e/>", children) + "</r>"; }

// An element with `plain` attributes of its own and `declared` namespace declarations.
std::string WithAttributes(size_t plain, size_t declared) {
  std::string out = "<e";
  for (size_t i = 0; i < plain; ++i) out += " a" + std::to_string(i) + "='v'";
  for (size_t i = 0; i < declared; ++i) out += " xmlns:n" + std::to_string(i) + "='urn:n'";
  return out + "/>";
}

// A document of exactly `size` bytes.
std::string OfSize(size_t size) { return "<r>" + std::string(size - 7, 'x') + "</r>"; }

const std::string kBillionLaughs =
    "<?xml version='1.0'?><!DOCTYPE r [<!ENTITY a 'aaaaaaaaaa'>"
    "<!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'><!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'>"
    "<!ENTITY d '&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;'><!ENTITY e '&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;'>"
    "<!ENTITY f '&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;'><!ENTITY g '&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;'>"
    "<!ENTITY h '&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;'><!ENTITY i '&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;'>]>"
    "<r>&i;</r>";

TEST(XmlReader, BoundsAndDeclarationsAreRefusedAtTheirEdge) {
  const XmlLimits limits;
  struct Case {
    const char* name;
    std::string bytes;
    // Empty when the document is read; otherwise words of the reason it is refused for.
    const char* refusal;
  };
  const Case cases[] = {
      {"64 KiB", OfSize(limits.maxBytes), ""},
      {"one byte past 64 KiB", OfSize(limits.maxBytes + 1), "larger than"},
      {"nested as deep as allowed", Nested(limits.maxDepth), ""},
      {"nested one deeper", Nested(limits.maxDepth + 1), "nested too deep"},
      {"as many elements as allowed", Flat(limits.maxElements - 1), ""},
      {"one element more", Flat(limits.maxElements), "too many elements"},
      // The parse stops at the bound: what follows it is never read.
      {"one element more, then garbage", Flat(limits.maxElements).substr(0, 3 + 4 * limits.maxElements) + "<<&",
       "too many elements"},
      {"as many attributes as allowed", WithAttributes(limits.maxAttributesPerElement, 0), ""},
      {"one attribute more", WithAttributes(limits.maxAttributesPerElement + 1, 0), "too many attributes"},
      {"namespace declarations count as attributes",
       WithAttributes(limits.maxAttributesPerElement - 1, 2), "too many attributes"},
      {"a name as long as allowed", "<" + std::string(limits.maxNameBytes, 'n') + "/>", ""},
      {"a name one byte longer", "<" + std::string(limits.maxNameBytes + 1, 'n') + "/>", "name too long"},
      {"a prefixed name as long as allowed",
       "<p:" + std::string(limits.maxNameBytes - 2, 'n') + " xmlns:p='urn:p'/>", ""},
      {"a prefixed name one byte longer",
       "<p:" + std::string(limits.maxNameBytes - 1, 'n') + " xmlns:p='urn:p'/>", "name too long"},
      {"an attribute name one byte longer", "<e " + std::string(limits.maxNameBytes + 1, 'a') + "='v'/>",
       "name too long"},
      {"a prefix declared with too long a name",
       "<e xmlns:" + std::string(limits.maxNameBytes - 5, 'p') + "='urn:p'/>", "name too long"},
      {"a document type declaration", "<!DOCTYPE r><r/>", "document type"},
      {"an external document type", "<!DOCTYPE r SYSTEM 'file:///etc/passwd'><r/>", "document type"},
      {"an internal entity declaration", "<!DOCTYPE r [<!ENTITY x 'y'>]><r>&x;</r>", "document type"},
      {"a parameter entity", "<!DOCTYPE r [<!ENTITY % p SYSTEM 'http://192.0.2.1/p'> %p;]><r/>", "document type"},
      // Refused by its declaration before the first entity is declared, not by expat's
      // amplification limit.
      {"an entity bomb", kBillionLaughs, "document type"},
      {"a document type that never ends", "<!DOCTYPE r [<!ENTITY", "document type"},
      {"an undeclared entity", "<r>&x;</r>", "undefined entity"},
      {"UTF-16 with a byte-order mark", std::string("\xFF\xFE<\0r\0/\0>\0", 10), "not UTF-8"},
      {"UTF-16 without one", std::string("<\0r\0/\0>\0", 8), "not UTF-8"},
      {"another encoding declared", "<?xml version='1.0' encoding='ISO-8859-1'?><r/>", "unsupported encoding"},
      {"UTF-8 declared in capitals", "<?xml version='1.0' encoding='UTF-8'?><r/>", ""},
      {"XML 1.1", "<?xml version='1.1'?><r/>", "unsupported XML version"},
      {"an overlong slash", "<r>\xC0\xAF</r>", "invalid token"},
      {"an encoded surrogate", "<r>\xED\xA0\x80</r>", "invalid token"},
      {"U+FFFE", "<r>\xEF\xBF\xBE</r>", "invalid token"},
      {"a control character", "<r>\x01</r>", "invalid token"},
      {"a character reference to one", "<r>&#1;</r>", "reference to invalid character"},
      {"an unbound prefix", "<p:r/>", "unbound prefix"},
      {"a prefix undeclared", "<r xmlns:p=''/>", "undeclare prefix"},
      {"the xmlns prefix declared", "<r xmlns:xmlns='urn:x'/>", "xmlns"},
      {"empty", "", "no element"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XmlDocument document;
    std::string error;
    const bool read = document.Parse(c.bytes, error);
    const std::string refusal = c.refusal;
    if (refusal.empty()) {
      EXPECT_TRUE(read) << error;
      continue;
    }
    EXPECT_FALSE(read);
    EXPECT_NE(error.find(refusal), std::string::npos) << error;
    EXPECT_EQ(document.Size(), 0u);
  }
}

TEST(XmlReader, TheTreeKeepsNamespacesWhereTheyAreDeclaredAndEachElementsOwnText) {
  const std::string bytes =
      "\xEF\xBB\xBF<?xml version='1.0'?><!-- c --><r xmlns='urn:d' xmlns:p='urn:p' p:a='1\r\n2\t3' b='&#x41;'>"
      "one\r\n<p:c xml:lang='en'>in<![CDATA[<&]]>side</p:c>two<e xmlns=''><p:f xmlns:p='urn:q'/></e></r>";
  XmlDocument document;
  std::string error;
  ASSERT_TRUE(document.Parse(bytes, error)) << error;
  ASSERT_EQ(document.Size(), 4u);

  const XmlElement& root = document.Root();
  EXPECT_EQ(root.namespaceUri, "urn:d");
  EXPECT_EQ(root.localName, "r");
  EXPECT_EQ(root.text, "one\ntwo");
  const std::vector<std::pair<std::string, std::string>> declared = {{"", "urn:d"}, {"p", "urn:p"}};
  EXPECT_EQ(root.declarations, declared);
  ASSERT_EQ(root.attributes.size(), 2u);
  EXPECT_EQ(root.attributes[0].namespaceUri, "urn:p");
  EXPECT_EQ(root.attributes[0].value, "1 2 3");
  ASSERT_NE(platform::discovery::FindAttribute(root, "b"), nullptr);
  EXPECT_EQ(*platform::discovery::FindAttribute(root, "b"), "A");
  EXPECT_EQ(platform::discovery::FindAttribute(root, "a"), nullptr);

  const XmlElement* c = document.Child(root, "urn:p", "c");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->text, "in<&side");
  EXPECT_TRUE(c->declarations.empty());
  ASSERT_EQ(c->attributes.size(), 1u);
  EXPECT_EQ(c->attributes[0].namespaceUri, "http://www.w3.org/XML/1998/namespace");

  const XmlElement* e = document.Child(root, "", "e");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(document.Child(root, "urn:d", "e"), nullptr);
  const XmlElement* f = document.Child(*e, "urn:q", "f");
  ASSERT_NE(f, nullptr);

  // The values of QName attributes and texts are resolved where they stand.
  std::string uri;
  ASSERT_TRUE(document.ResolvePrefix(*f, "p", uri));
  EXPECT_EQ(uri, "urn:q");
  ASSERT_TRUE(document.ResolvePrefix(*c, "p", uri));
  EXPECT_EQ(uri, "urn:p");
  ASSERT_TRUE(document.ResolvePrefix(*f, "", uri));
  EXPECT_EQ(uri, "");
  ASSERT_TRUE(document.ResolvePrefix(*c, "", uri));
  EXPECT_EQ(uri, "urn:d");
  EXPECT_FALSE(document.ResolvePrefix(*f, "z", uri));
}

}  // namespace
