// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/framework/FittedLayout.h"

#include <QLabel>
#include <QWidget>
#include <algorithm>

namespace {

bool OverlapHorizontally(const QRect& first, const QRect& second) {
  return first.left() <= second.right() && second.left() <= first.right();
}

}  // namespace

FittedLayout::FittedLayout(std::vector<Control> controls, QSize templateSize, int lineHeight)
    : controls_(std::move(controls)), templateSize_(templateSize), minimum_(templateSize) {
  for (size_t index = 0; index < controls_.size(); ++index)
    if (controls_[index].kind == res::ControlKind::ListBox) {
      list_ = static_cast<int>(index);
      break;
    }
  if (list_ < 0) return;
  const QRect list = controls_[static_cast<size_t>(list_)].rect;
  // Narrower by at most half the list; lower by as much as keeps three lines of it and keeps
  // what moves up with the bottom edge clear of what stays beside the list.
  int leastHeight = std::min(list.height(), 3 * lineHeight);
  int mostLoss = list.height() - leastHeight;
  const int splitY = list.bottom() + 1;
  for (const Control& moving : controls_) {
    if (moving.rect.top() < splitY) continue;
    for (const Control& staying : controls_) {
      if (staying.rect.top() >= splitY || &staying == &controls_[static_cast<size_t>(list_)]) continue;
      if (!OverlapHorizontally(moving.rect, staying.rect) || staying.rect.bottom() >= moving.rect.top()) continue;
      mostLoss = std::min(mostLoss, moving.rect.top() - staying.rect.bottom() - 1);
    }
  }
  minimum_ = QSize(templateSize_.width() - list.width() / 2, templateSize_.height() - std::max(0, mostLoss));
}

bool FittedLayout::Stretches(const Control& control) const {
  return control.kind == res::ControlKind::Static || control.kind == res::ControlKind::Edit ||
         control.kind == res::ControlKind::ListBox;
}

void FittedLayout::Apply(QSize size) const {
  if (list_ < 0) return;
  const QRect list = controls_[static_cast<size_t>(list_)].rect;
  const int splitX = list.right() + 1;
  const int splitY = list.bottom() + 1;
  const int dx = size.width() - templateSize_.width();
  const int dy = size.height() - templateSize_.height();

  std::vector<QRect> placed;
  placed.reserve(controls_.size());
  for (const Control& control : controls_) {
    QRect rect = control.rect;
    if (Stretches(control) && rect.left() < splitX && rect.right() + 1 >= splitX)
      rect.setWidth(rect.width() + dx);
    else if (rect.left() >= splitX || (!Stretches(control) && rect.right() + 1 > splitX))
      rect.translate(dx, 0);
    if (rect.top() >= splitY)
      rect.translate(0, dy);
    else if (&control == &controls_[static_cast<size_t>(list_)])
      rect.setHeight(rect.height() + dy);
    placed.push_back(rect);
  }
  // A text above the list that wraps into more lines at its new width takes them from the list:
  // what stands below the text and beside the list moves down, and the list's top with it.
  int push = 0;
  int pushFrom = splitY;
  for (size_t index = 0; index < controls_.size(); ++index) {
    auto* label = qobject_cast<QLabel*>(controls_[index].widget);
    if (label == nullptr || !label->wordWrap() || controls_[index].rect.bottom() >= list.top()) continue;
    const int more = label->heightForWidth(placed[index].width()) - placed[index].height();
    if (more <= 0) continue;
    placed[index].setHeight(placed[index].height() + more);
    push = std::max(push, more);
    pushFrom = std::min(pushFrom, controls_[index].rect.bottom() + 1);
  }
  for (size_t index = 0; push > 0 && index < controls_.size(); ++index) {
    const QRect& from = controls_[index].rect;
    if (from.top() < pushFrom || from.top() >= splitY) continue;
    if (static_cast<int>(index) == list_)
      placed[index].setTop(placed[index].top() + push);
    else
      placed[index].translate(0, push);
  }
  for (size_t index = 0; index < controls_.size(); ++index) controls_[index].widget->setGeometry(placed[index]);
}
