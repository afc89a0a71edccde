// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QMetaType>
#include <QString>
#include <string>
#include <string_view>

// The one way a widget turns bytes into the text it shows, and back. A name from outside (the
// network, a file, the command line) is shown by the logs' rule (EscapeText): every control byte,
// every bidirectional control and every byte that is not part of well-formed UTF-8 written as
// \xNN, so that no name can break a line or reorder what follows it, and two names that differ
// in such bytes never look alike; the widget keeps the original bytes beside the
// text and hands those back for as long as the text is unchanged, since a shown text cannot be
// turned back into its bytes. Text that the user typed leaves as UTF-8. It decides only which
// characters show, not how a widget lays them out.
class ShownText {
 public:
  ShownText() = default;
  explicit ShownText(std::string bytes);

  // Outside bytes as a widget shows them.
  static QString FromBytes(std::string_view bytes);
  // The program's own texts (templates, the string table, messages it composed): the line
  // breaks they were written with stay, but a byte that is not UTF-8, or a bidirectional control
  // that a composed name brought along, still shows as \xNN.
  static QString FromProgram(std::string_view text);
  // What the user typed or changed, as bytes.
  static std::string FromTyped(const QString& typed);

  const QString& Shown() const { return shown_; }
  const std::string& Bytes() const { return bytes_; }
  // The bytes behind what a widget holds now: the original ones while it still shows this text,
  // else the text as the user left it.
  std::string BytesBehind(const QString& current) const;

 private:
  QString shown_;
  std::string bytes_;
};

Q_DECLARE_METATYPE(ShownText)
