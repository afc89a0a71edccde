// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/framework/ShownText.h"

#include "app/Logs.h"
#include "platform/TextConversion.h"

namespace {

QString WellFormed(std::string_view text) {
  std::string valid;
  valid.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    const size_t start = at;
    char32_t codePoint = 0;
    if (platform::NextCodePoint(text, at, codePoint)) {
      valid.append(text.substr(start, at - start));
    } else {
      // One byte at a time, so that every byte of an ill-formed sequence can be read off.
      // In the logs' notation, so that a log line and a window write a byte alike.
      AppendEscapedByte(valid, static_cast<unsigned char>(text[at]));
      ++at;
    }
  }
  return QString::fromUtf8(valid.data(), static_cast<qsizetype>(valid.size()));
}

}  // namespace

ShownText::ShownText(std::string bytes) : shown_(FromBytes(bytes)), bytes_(std::move(bytes)) {}

QString ShownText::FromBytes(std::string_view bytes) { return WellFormed(EscapeControlBytes(bytes)); }

QString ShownText::FromProgram(std::string_view text) { return WellFormed(text); }

std::string ShownText::FromTyped(const QString& typed) { return typed.toUtf8().toStdString(); }

std::string ShownText::BytesBehind(const QString& current) const {
  return current == shown_ ? bytes_ : FromTyped(current);
}
