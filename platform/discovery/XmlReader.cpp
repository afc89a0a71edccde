// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/discovery/XmlReader.h"

#include "platform/AsciiCase.h"
#include "platform/TextConversion.h"

#include <cstdint>

namespace platform::discovery {
namespace {

constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";

bool IsLegalChar(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Every byte sequence must be shortest-form UTF-8 of a character XML allows, so that nothing
// after this point meets a control character, a surrogate or a stray continuation byte.
bool CheckCharacters(std::string_view in, std::string& error) {
  size_t i = 0;
  while (i < in.size()) {
    char32_t c = 0;
    const size_t at = i;
    if (!NextCodePoint(in, i, c)) {
      error = "invalid UTF-8 at byte " + std::to_string(at);
      return false;
    }
    if (!IsLegalChar(c)) {
      error = "character not allowed in XML at byte " + std::to_string(at);
      return false;
    }
  }
  return true;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool IsNameStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

bool IsNameChar(unsigned char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// "p:local" into its parts; a name with more than one colon or an empty part is refused.
bool SplitQualifiedName(std::string_view name, std::string_view& prefix, std::string_view& local) {
  const size_t colon = name.find(':');
  if (colon == std::string_view::npos) {
    prefix = {};
    local = name;
    return true;
  }
  prefix = name.substr(0, colon);
  local = name.substr(colon + 1);
  return !prefix.empty() && !local.empty() && local.find(':') == std::string_view::npos;
}

struct RawAttribute {
  std::string_view name;
  std::string value;
};

class Parser {
 public:
  Parser(std::string_view in, const XmlLimits& limits, std::vector<XmlElement>& elements,
         std::string& error)
      : in_(in), limits_(limits), elements_(elements), error_(error) {}

  bool Run() {
    if (in_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    if (Peek("<?xml") && pos_ + 5 < in_.size() && IsSpace(in_[pos_ + 5]) && !Declaration())
      return false;
    if (!Misc()) return false;
    if (!Peek("<")) return Fail("no root element");
    if (!Elements()) return false;
    if (!Misc()) return false;
    if (pos_ != in_.size()) return Fail("content after the root element");
    return true;
  }

 private:
  bool Fail(const std::string& why) {
    error_ = why + " at byte " + std::to_string(pos_);
    return false;
  }
  bool Peek(std::string_view s) const { return in_.substr(pos_, s.size()) == s; }
  void SkipSpace() {
    while (pos_ < in_.size() && IsSpace(in_[pos_])) ++pos_;
  }

  bool Declaration() {
    const size_t end = in_.find("?>", pos_);
    if (end == std::string_view::npos) return Fail("unterminated XML declaration");
    std::string_view body = in_.substr(pos_ + 5, end - pos_ - 5);
    pos_ = end + 2;
    bool sawVersion = false;
    while (true) {
      size_t i = 0;
      while (i < body.size() && IsSpace(body[i])) ++i;
      body.remove_prefix(i);
      if (body.empty()) break;
      const size_t eq = body.find('=');
      if (eq == std::string_view::npos || eq + 1 >= body.size()) return Fail("bad XML declaration");
      std::string_view key = body.substr(0, eq);
      while (!key.empty() && IsSpace(key.back())) key.remove_suffix(1);
      const char quote = body[eq + 1];
      if (quote != '"' && quote != '\'') return Fail("bad XML declaration");
      const size_t close = body.find(quote, eq + 2);
      if (close == std::string_view::npos) return Fail("bad XML declaration");
      const std::string_view value = body.substr(eq + 2, close - eq - 2);
      body.remove_prefix(close + 1);
      if (key == "version") {
        if (value != "1.0") return Fail("unsupported XML version");
        sawVersion = true;
      } else if (key == "encoding") {
        if (!EqualIgnoringAsciiCase(value, "utf-8")) return Fail("unsupported encoding");
      } else if (key != "standalone") {
        return Fail("bad XML declaration");
      }
    }
    return sawVersion ? true : Fail("XML declaration without version");
  }

  bool Comment() {
    const size_t end = in_.find("-->", pos_ + 4);
    if (end == std::string_view::npos) return Fail("unterminated comment");
    pos_ = end + 3;
    return true;
  }

  bool ProcessingInstruction() {
    const size_t end = in_.find("?>", pos_ + 2);
    if (end == std::string_view::npos) return Fail("unterminated processing instruction");
    std::string_view target = in_.substr(pos_ + 2, end - pos_ - 2);
    size_t length = 0;
    while (length < target.size() && !IsSpace(target[length])) ++length;
    target = target.substr(0, length);
    if (EqualIgnoringAsciiCase(target, "xml"))
      return Fail("misplaced XML declaration");
    pos_ = end + 2;
    return true;
  }

  // Whitespace, comments and processing instructions around the root element.
  bool Misc() {
    while (true) {
      SkipSpace();
      if (Peek("<!--")) {
        if (!Comment()) return false;
      } else if (Peek("<!")) {
        return Fail("document type declarations are refused");
      } else if (Peek("<?")) {
        if (!ProcessingInstruction()) return false;
      } else {
        return true;
      }
    }
  }

  bool Name(std::string_view& name) {
    const size_t start = pos_;
    if (pos_ >= in_.size() || !IsNameStart(static_cast<unsigned char>(in_[pos_])))
      return Fail("name expected");
    while (pos_ < in_.size() && IsNameChar(static_cast<unsigned char>(in_[pos_]))) ++pos_;
    if (pos_ - start > limits_.maxNameBytes) return Fail("name too long");
    name = in_.substr(start, pos_ - start);
    return true;
  }

  // Character data or an attribute value: references decoded, line ends normalised, and in
  // attributes every white-space character turned into a blank.
  bool Decode(std::string_view raw, std::string& out, bool attribute) {
    for (size_t i = 0; i < raw.size(); ++i) {
      const char c = raw[i];
      if (c == '\r') {
        if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
        out += attribute ? ' ' : '\n';
      } else if (attribute && (c == '\n' || c == '\t')) {
        out += ' ';
      } else if (c == '&') {
        const size_t semicolon = raw.find(';', i);
        if (semicolon == std::string_view::npos || semicolon - i > 12)
          return Fail("bad reference");
        const std::string_view ref = raw.substr(i + 1, semicolon - i - 1);
        if (!Reference(ref, out)) return false;
        i = semicolon;
      } else {
        out += c;
      }
    }
    return true;
  }

  bool Reference(std::string_view ref, std::string& out) {
    if (ref == "lt") out += '<';
    else if (ref == "gt") out += '>';
    else if (ref == "amp") out += '&';
    else if (ref == "apos") out += '\'';
    else if (ref == "quot") out += '"';
    else if (ref.size() >= 2 && ref[0] == '#') {
      const bool hex = ref[1] == 'x';
      const std::string_view digits = ref.substr(hex ? 2 : 1);
      if (digits.empty() || digits.size() > 8) return Fail("bad character reference");
      uint32_t c = 0;
      for (const char d : digits) {
        uint32_t value = 0;
        if (d >= '0' && d <= '9') value = static_cast<uint32_t>(d - '0');
        else if (hex && d >= 'a' && d <= 'f') value = static_cast<uint32_t>(d - 'a' + 10);
        else if (hex && d >= 'A' && d <= 'F') value = static_cast<uint32_t>(d - 'A' + 10);
        else return Fail("bad character reference");
        c = c * (hex ? 16 : 10) + value;
        if (c > 0x10FFFF) return Fail("bad character reference");
      }
      if (!IsLegalChar(c)) return Fail("character reference to a character XML forbids");
      AppendUtf8(out, c);
    } else {
      return Fail("undeclared entity");
    }
    return true;
  }

  bool Elements() {
    std::vector<std::pair<size_t, std::string_view>> open;
    bool empty = false;
    size_t index = 0;
    std::string_view name;
    if (!StartTag(XmlElement::kNoParent, index, name, empty)) return false;
    if (!empty) open.emplace_back(index, name);
    while (!open.empty()) {
      if (pos_ >= in_.size()) return Fail("unclosed element");
      if (in_[pos_] != '<') {
        const size_t end = in_.find('<', pos_);
        const std::string_view raw = in_.substr(pos_, end == std::string_view::npos ? end : end - pos_);
        if (raw.find("]]>") != std::string_view::npos) return Fail("']]>' in character data");
        if (!Decode(raw, elements_[open.back().first].text, false)) return false;
        pos_ += raw.size();
      } else if (Peek("</")) {
        pos_ += 2;
        std::string_view closing;
        if (!Name(closing)) return false;
        SkipSpace();
        if (!Peek(">")) return Fail("'>' expected");
        ++pos_;
        if (closing != open.back().second) return Fail("mismatched end tag");
        open.pop_back();
      } else if (Peek("<!--")) {
        if (!Comment()) return false;
      } else if (Peek("<![CDATA[")) {
        const size_t end = in_.find("]]>", pos_ + 9);
        if (end == std::string_view::npos) return Fail("unterminated CDATA section");
        const std::string_view raw = in_.substr(pos_ + 9, end - pos_ - 9);
        std::string& text = elements_[open.back().first].text;
        for (size_t i = 0; i < raw.size(); ++i) {
          if (raw[i] == '\r') {
            if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
            text += '\n';
          } else {
            text += raw[i];
          }
        }
        pos_ = end + 3;
      } else if (Peek("<?")) {
        if (!ProcessingInstruction()) return false;
      } else if (Peek("<!")) {
        return Fail("markup declaration inside an element");
      } else {
        if (static_cast<int>(open.size()) >= limits_.maxDepth) return Fail("elements nested too deep");
        if (!StartTag(open.back().first, index, name, empty)) return false;
        if (!empty) open.emplace_back(index, name);
      }
    }
    return true;
  }

  bool StartTag(size_t parent, size_t& index, std::string_view& name, bool& empty) {
    if (elements_.size() >= limits_.maxElements) return Fail("too many elements");
    ++pos_;
    if (!Name(name)) return false;
    std::vector<RawAttribute> raw;
    while (true) {
      const size_t before = pos_;
      SkipSpace();
      if (Peek("/>")) {
        pos_ += 2;
        empty = true;
        break;
      }
      if (Peek(">")) {
        ++pos_;
        empty = false;
        break;
      }
      if (pos_ == before) return Fail("white space expected before an attribute");
      if (raw.size() >= limits_.maxAttributesPerElement) return Fail("too many attributes");
      RawAttribute attribute;
      if (!Name(attribute.name)) return false;
      SkipSpace();
      if (!Peek("=")) return Fail("'=' expected");
      ++pos_;
      SkipSpace();
      if (pos_ >= in_.size() || (in_[pos_] != '"' && in_[pos_] != '\'')) return Fail("quote expected");
      const char quote = in_[pos_++];
      const size_t close = in_.find(quote, pos_);
      if (close == std::string_view::npos) return Fail("unterminated attribute value");
      const std::string_view value = in_.substr(pos_, close - pos_);
      if (value.find('<') != std::string_view::npos) return Fail("'<' in attribute value");
      if (!Decode(value, attribute.value, true)) return false;
      pos_ = close + 1;
      for (const RawAttribute& other : raw)
        if (other.name == attribute.name) return Fail("duplicate attribute");
      raw.push_back(std::move(attribute));
    }
    index = elements_.size();
    elements_.emplace_back();
    elements_[index].parent = parent;
    if (parent != XmlElement::kNoParent) elements_[parent].children.push_back(index);
    return Namespaces(index, name, raw);
  }

  bool Namespaces(size_t index, std::string_view name, std::vector<RawAttribute>& raw) {
    XmlElement& element = elements_[index];
    for (RawAttribute& attribute : raw) {
      std::string_view prefix;
      std::string_view local;
      if (!SplitQualifiedName(attribute.name, prefix, local)) return Fail("bad attribute name");
      if (prefix.empty() && local == "xmlns") {
        if (attribute.value == kXmlNamespace || attribute.value == kXmlnsNamespace)
          return Fail("reserved namespace as default");
        element.declarations.emplace_back("", std::move(attribute.value));
      } else if (prefix == "xmlns") {
        if (local == "xmlns") return Fail("the xmlns prefix cannot be declared");
        if (attribute.value.empty()) return Fail("empty namespace for a prefix");
        if ((local == "xml") != (attribute.value == kXmlNamespace) || attribute.value == kXmlnsNamespace)
          return Fail("reserved namespace misused");
        element.declarations.emplace_back(std::string(local), std::move(attribute.value));
      }
    }
    std::string_view prefix;
    std::string_view local;
    if (!SplitQualifiedName(name, prefix, local)) return Fail("bad element name");
    if (!ResolveElement(index, prefix, element.namespaceUri)) return Fail("unbound prefix");
    element.localName = std::string(local);
    for (RawAttribute& attribute : raw) {
      if (!SplitQualifiedName(attribute.name, prefix, local)) return Fail("bad attribute name");
      if ((prefix.empty() && local == "xmlns") || prefix == "xmlns") continue;
      XmlAttribute resolved;
      if (!prefix.empty() && !ResolveElement(index, prefix, resolved.namespaceUri))
        return Fail("unbound attribute prefix");
      resolved.localName = std::string(local);
      for (const XmlAttribute& other : element.attributes)
        if (other.namespaceUri == resolved.namespaceUri && other.localName == resolved.localName)
          return Fail("duplicate attribute");
      resolved.value = std::move(attribute.value);
      element.attributes.push_back(std::move(resolved));
    }
    return true;
  }

  bool ResolveElement(size_t index, std::string_view prefix, std::string& uri) const {
    if (prefix == "xml") {
      uri = std::string(kXmlNamespace);
      return true;
    }
    for (size_t at = index; at != XmlElement::kNoParent; at = elements_[at].parent) {
      for (const auto& [declared, value] : elements_[at].declarations) {
        if (declared == prefix) {
          uri = value;
          return true;
        }
      }
    }
    uri.clear();
    return prefix.empty();
  }

  std::string_view in_;
  size_t pos_ = 0;
  const XmlLimits& limits_;
  std::vector<XmlElement>& elements_;
  std::string& error_;
};

}  // namespace

bool XmlDocument::Parse(std::string_view bytes, std::string& error, const XmlLimits& limits) {
  elements_.clear();
  if (bytes.size() > limits.maxBytes) {
    error = "document larger than " + std::to_string(limits.maxBytes) + " bytes";
    return false;
  }
  if (!CheckCharacters(bytes, error)) return false;
  Parser parser(bytes, limits, elements_, error);
  if (!parser.Run()) {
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
