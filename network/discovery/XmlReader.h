// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A strict XML reader on expat for the replies of discovery peers: UTF-8 only, namespaces
// resolved to their URIs, and bounded in size, depth and element count. It refuses document
// type declarations outright, so no entity beyond the five predefined ones and character
// references can be expanded and nothing is ever fetched. It keeps what the parsers need
// (elements, attributes, direct text) and nothing else: no mixed-content order, no comments.
namespace platform::discovery {

struct XmlLimits {
  size_t maxBytes = 64 * 1024;
  int maxDepth = 32;
  size_t maxElements = 4096;
  size_t maxAttributesPerElement = 32;
  size_t maxNameBytes = 256;
};

struct XmlAttribute {
  std::string namespaceUri;  // empty for an attribute without a prefix
  std::string localName;
  std::string value;
};

struct XmlElement {
  std::string namespaceUri;
  std::string localName;
  std::vector<XmlAttribute> attributes;
  // The namespace declarations made on this element itself: prefix ("" for the default) to URI.
  std::vector<std::pair<std::string, std::string>> declarations;
  // The character data directly inside the element, entities and CDATA decoded.
  std::string text;
  std::vector<size_t> children;
  size_t parent = kNoParent;

  static constexpr size_t kNoParent = static_cast<size_t>(-1);
};

class XmlDocument {
 public:
  // False, with a reason, for anything that is not a well-formed namespaced document.
  bool Parse(std::string_view bytes, std::string& error, const XmlLimits& limits = {});

  const XmlElement& Root() const { return elements_.front(); }
  const XmlElement& At(size_t index) const { return elements_[index]; }
  size_t Size() const { return elements_.size(); }

  // The first child of element with this namespace URI and local name, or null.
  const XmlElement* Child(const XmlElement& element, std::string_view namespaceUri,
                          std::string_view localName) const;
  std::vector<const XmlElement*> Children(const XmlElement& element, std::string_view namespaceUri,
                                          std::string_view localName) const;
  // The URI a prefix stands for where element is, or false when it is not bound there.
  bool ResolvePrefix(const XmlElement& element, std::string_view prefix, std::string& uri) const;

 private:
  std::vector<XmlElement> elements_;
};

// The value of an attribute without a namespace, or null.
const std::string* FindAttribute(const XmlElement& element, std::string_view localName);

}  // namespace platform::discovery
