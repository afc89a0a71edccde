// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/framework/DropTarget.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>
#include <string_view>

#include "ui/framework/ShownText.h"

namespace {

// The first line that holds anything, without its line end and surrounding blanks; a URI list's
// comment lines ('#') are skipped.
std::optional<std::string> FirstLine(std::string_view text, bool uriList) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || (uriList && line.front() == '#')) continue;
    return std::string(line);
  }
  return std::nullopt;
}

}  // namespace

DropTarget::DropTarget(QObject* parent, Handler handler) : QObject(parent), handler_(std::move(handler)) {}

void DropTarget::Watch(QWidget& widget) {
  widget.setAcceptDrops(true);
  widget.installEventFilter(this);
}

std::optional<std::string> DropTarget::DroppedText(const QMimeData& data) {
  // The list's own bytes, not QUrl's reading of them: QUrl would fold the host's case and
  // change escapes, and the address must reach the program as the file manager wrote it.
  if (data.hasFormat(QStringLiteral("text/uri-list"))) {
    const QByteArray list = data.data(QStringLiteral("text/uri-list"));
    if (auto line = FirstLine(std::string_view(list.constData(), static_cast<size_t>(list.size())), true))
      return line;
  }
  if (data.hasText()) return FirstLine(ShownText::FromTyped(data.text()), false);
  return std::nullopt;
}

bool DropTarget::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (drag->mimeData() != nullptr && DroppedText(*drag->mimeData())) {
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
      } else {
        drag->ignore();
      }
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const std::optional<std::string> text =
          drop->mimeData() != nullptr ? DroppedText(*drop->mimeData()) : std::nullopt;
      if (!text) {
        drop->ignore();
        return true;
      }
      drop->setDropAction(Qt::CopyAction);
      drop->accept();
      handler_(*text);
      return true;
    }
    default:
      return QObject::eventFilter(watched, event);
  }
}
