// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QObject>
#include <functional>
#include <optional>
#include <string>

class QMimeData;
class QWidget;

// Takes a location dropped onto the widgets it watches: the first address of a URI list, as a
// file manager drags a folder, or the first line of plain text. The dropped text replaces what a
// watched edit holds instead of being inserted at the pointer, and goes to the handler as
// bytes; what it means is the handler's business.
class DropTarget : public QObject {
  Q_OBJECT

 public:
  using Handler = std::function<void(const std::string& text)>;

  DropTarget(QObject* parent, Handler handler);

  // The widget accepts drops from now on; the handler is told of each.
  void Watch(QWidget& widget);

  // The dropped text that the handler would be given; none for a drop that holds no text.
  static std::optional<std::string> DroppedText(const QMimeData& data);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Handler handler_;
};
