// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/discovery/XmlReader.h"

#include "base/AsciiCase.h"

#include <expat.h>

#include <limits>
#include <memory>

namespace platform::discovery {
namespace {

constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

// Expat hands names over as "URI sep local sep prefix". A byte that no XML character can be,
// not even through a character reference, keeps that split unambiguous whatever URI a peer
// declares; expat refuses a URI that holds the separator, so a blank would turn away URIs
// that XML allows.
constexpr char kSeparator = '\x01';

struct ExpandedName {
  std::string_view uri;
  std::string_view local;
  std::string_view prefix;

  // The length of the name as the document spelled it, "prefix:local".
  size_t Spelled() const { return prefix.empty() ? local.size() : prefix.size() + 1 + local.size(); }
};

ExpandedName Split(const XML_Char* name) {
  std::string_view rest(name);
  ExpandedName out;
  const size_t first = rest.find(kSeparator);
  if (first == std::string_view::npos) {
    out.local = rest;
    return out;
  }
  out.uri = rest.substr(0, first);
  rest.remove_prefix(first + 1);
  const size_t second = rest.find(kSeparator);
  out.local = rest.substr(0, second);
  if (second != std::string_view::npos) out.prefix = rest.substr(second + 1);
  return out;
}

// Expat takes a document for UTF-16 from its first bytes (a byte-order mark, or '<' beside a
// NUL) whatever encoding it is told to use; every other byte it checks as UTF-8 itself.
bool MayBeReadAsUtf16(std::string_view bytes) {
  return bytes.find('\0') != std::string_view::npos || bytes.substr(0, 2) == "\xFE\xFF" ||
         bytes.substr(0, 2) == "\xFF\xFE";
}

// Builds the element tree from expat's events and stops expat at the first bound passed or
// the first declaration seen, so that nothing past that point is read.
class TreeBuilder {
 public:
  TreeBuilder(XML_Parser parser, const XmlLimits& limits, std::vector<XmlElement>& elements)
      : parser_(parser), limits_(limits), elements_(elements) {
    XML_SetUserData(parser_, this);
    XML_SetReturnNSTriplet(parser_, XML_TRUE);
    XML_SetXmlDeclHandler(parser_, &TreeBuilder::OnXmlDeclaration);
    XML_SetStartDoctypeDeclHandler(parser_, &TreeBuilder::OnDoctype);
    XML_SetEntityDeclHandler(parser_, &TreeBuilder::OnEntity);
    XML_SetStartNamespaceDeclHandler(parser_, &TreeBuilder::OnNamespace);
    XML_SetElementHandler(parser_, &TreeBuilder::OnStart, &TreeBuilder::OnEnd);
    XML_SetCharacterDataHandler(parser_, &TreeBuilder::OnText);
    // No external subset and no parameter entity is ever read; with no handler for external
    // entities expat fetches nothing either.
    XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
  }

  // The reason a handler stopped the parse, or empty.
  const std::string& Refusal() const { return refusal_; }

 private:
  static TreeBuilder& Of(void* self) { return *static_cast<TreeBuilder*>(self); }

  // Expat may still deliver an event or two after the stop; they are dropped.
  bool Stopped() const { return !refusal_.empty(); }

  void Refuse(const char* why) {
    if (Stopped()) return;
    refusal_ = std::string(why) + " at byte " + std::to_string(XML_GetCurrentByteIndex(parser_));
    XML_StopParser(parser_, XML_FALSE);
  }

  static void XMLCALL OnXmlDeclaration(void* self, const XML_Char* version, const XML_Char* encoding,
                                       int /*standalone*/) {
    TreeBuilder& builder = Of(self);
    if (version == nullptr || std::string_view(version) != "1.0")
      builder.Refuse("unsupported XML version");
    else if (encoding != nullptr && !EqualIgnoringAsciiCase(encoding, "utf-8"))
      builder.Refuse("unsupported encoding");
  }

  // Refused before the internal subset is read, so no entity is ever declared.
  static void XMLCALL OnDoctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    Of(self).Refuse("document type declarations are refused");
  }

  // Unreachable while every document type is refused; kept so that no entity is ever
  // declared should that refusal be narrowed.
  static void XMLCALL OnEntity(void* self, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                               const XML_Char*, const XML_Char*, const XML_Char*) {
    Of(self).Refuse("entity declarations are refused");
  }

  // Expat reports an element's declarations before the element itself.
  static void XMLCALL OnNamespace(void* self, const XML_Char* prefix, const XML_Char* uri) {
    TreeBuilder& builder = Of(self);
    if (builder.Stopped()) return;
    const std::string_view declared = prefix == nullptr ? "" : prefix;
    // Measured as the attribute that made it: "xmlns" or "xmlns:prefix".
    if ((declared.empty() ? 5 : 6 + declared.size()) > builder.limits_.maxNameBytes)
      return builder.Refuse("name too long");
    builder.pending_.emplace_back(declared, uri == nullptr ? "" : uri);
  }

  static void XMLCALL OnStart(void* self, const XML_Char* name, const XML_Char** attributes) {
    TreeBuilder& builder = Of(self);
    if (!builder.Stopped()) builder.Start(name, attributes);
  }

  void Start(const XML_Char* name, const XML_Char** attributes) {
    if (elements_.size() >= limits_.maxElements) return Refuse("too many elements");
    if (!open_.empty() && static_cast<int>(open_.size()) >= limits_.maxDepth)
      return Refuse("elements nested too deep");
    size_t count = pending_.size();
    for (const XML_Char** at = attributes; *at != nullptr; at += 2) ++count;
    if (count > limits_.maxAttributesPerElement) return Refuse("too many attributes");

    const ExpandedName element = Split(name);
    if (element.Spelled() > limits_.maxNameBytes) return Refuse("name too long");
    XmlElement made;
    made.namespaceUri = element.uri;
    made.localName = element.local;
    made.declarations = std::move(pending_);
    pending_.clear();
    for (const XML_Char** at = attributes; *at != nullptr; at += 2) {
      const ExpandedName attribute = Split(at[0]);
      if (attribute.Spelled() > limits_.maxNameBytes) return Refuse("name too long");
      made.attributes.push_back({std::string(attribute.uri), std::string(attribute.local), at[1]});
    }
    made.parent = open_.empty() ? XmlElement::kNoParent : open_.back();
    const size_t index = elements_.size();
    if (!open_.empty()) elements_[open_.back()].children.push_back(index);
    elements_.push_back(std::move(made));
    open_.push_back(index);
  }

  static void XMLCALL OnEnd(void* self, const XML_Char*) {
    TreeBuilder& builder = Of(self);
    if (!builder.Stopped() && !builder.open_.empty()) builder.open_.pop_back();
  }

  static void XMLCALL OnText(void* self, const XML_Char* text, int length) {
    TreeBuilder& builder = Of(self);
    if (!builder.Stopped() && !builder.open_.empty())
      builder.elements_[builder.open_.back()].text.append(text, static_cast<size_t>(length));
  }

  XML_Parser parser_;
  const XmlLimits& limits_;
  std::vector<XmlElement>& elements_;
  std::vector<size_t> open_;
  std::vector<std::pair<std::string, std::string>> pending_;
  std::string refusal_;
};

}  // namespace

bool XmlDocument::Parse(std::string_view bytes, std::string& error, const XmlLimits& limits) {
  elements_.clear();
  if (bytes.size() > limits.maxBytes || bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
    error = "document larger than " + std::to_string(limits.maxBytes) + " bytes";
    return false;
  }
  if (MayBeReadAsUtf16(bytes)) {
    error = "not UTF-8";
    return false;
  }
  const std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(
      XML_ParserCreateNS("UTF-8", kSeparator), &XML_ParserFree);
  if (!parser) {
    error = "out of memory for the XML parser";
    return false;
  }
  TreeBuilder builder(parser.get(), limits, elements_);
  if (XML_Parse(parser.get(), bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) != XML_STATUS_OK) {
    error = !builder.Refusal().empty()
                ? builder.Refusal()
                : std::string(XML_ErrorString(XML_GetErrorCode(parser.get()))) + " at byte " +
                      std::to_string(XML_GetCurrentByteIndex(parser.get()));
    elements_.clear();
    return false;
  }
  return true;
}

const XmlElement* XmlDocument::Child(const XmlElement& element, std::string_view namespaceUri,
                                     std::string_view localName) const {
  for (const size_t index : element.children) {
    const XmlElement& child = elements_[index];
    if (child.namespaceUri == namespaceUri && child.localName == localName) return &child;
  }
  return nullptr;
}

std::vector<const XmlElement*> XmlDocument::Children(const XmlElement& element,
                                                     std::string_view namespaceUri,
                                                     std::string_view localName) const {
  std::vector<const XmlElement*> found;
  for (const size_t index : element.children) {
    const XmlElement& child = elements_[index];
    if (child.namespaceUri == namespaceUri && child.localName == localName) found.push_back(&child);
  }
  return found;
}

bool XmlDocument::ResolvePrefix(const XmlElement& element, std::string_view prefix,
                                std::string& uri) const {
  if (prefix == "xml") {
    uri = std::string(kXmlNamespace);
    return true;
  }
  for (const XmlElement* at = &element; at != nullptr;
       at = at->parent == XmlElement::kNoParent ? nullptr : &elements_[at->parent]) {
    for (const auto& [declared, value] : at->declarations) {
      if (declared == prefix) {
        uri = value;
        return !uri.empty() || prefix.empty();
      }
    }
  }
  uri.clear();
  return prefix.empty();
}

const std::string* FindAttribute(const XmlElement& element, std::string_view localName) {
  for (const XmlAttribute& attribute : element.attributes)
    if (attribute.namespaceUri.empty() && attribute.localName == localName) return &attribute.value;
  return nullptr;
}

}  // namespace platform::discovery
