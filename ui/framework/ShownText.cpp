// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/framework/ShownText.h"

#include "app/Logs.h"

namespace {

QString Utf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

ShownText::ShownText(std::string bytes) : shown_(FromBytes(bytes)), bytes_(std::move(bytes)) {}

// In the logs' rule, so that a log line and a window write a name alike.
QString ShownText::FromBytes(std::string_view bytes) { return Utf8(EscapeControlBytes(bytes)); }

QString ShownText::FromProgram(std::string_view text) { return Utf8(EscapeText(text, ControlBytes::Kept)); }

std::string ShownText::FromTyped(const QString& typed) { return typed.toUtf8().toStdString(); }

std::string ShownText::BytesBehind(const QString& current) const {
  return current == shown_ ? bytes_ : FromTyped(current);
}
