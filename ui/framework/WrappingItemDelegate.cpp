// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/framework/WrappingItemDelegate.h"

#include <QEvent>
#include <QFontMetrics>
#include <QStyle>
#include <QTreeView>

WrappingItemDelegate::WrappingItemDelegate(QTreeView& tree) : QStyledItemDelegate(&tree), tree_(tree) {
  tree_.setWordWrap(true);
  tree_.setUniformRowHeights(false);
  tree_.setTextElideMode(Qt::ElideNone);
  tree_.viewport()->installEventFilter(this);
}

QSize WrappingItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  int depth = tree_.rootIsDecorated() ? 1 : 0;
  for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent()) ++depth;
  const QFontMetrics metrics(option.font);
  // The margins that the style leaves around an item's text, on both sides.
  const int margins = 2 * (tree_.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &tree_) + 1);
  const int width = tree_.viewport()->width() - depth * tree_.indentation() - margins;
  const QString text = index.data(Qt::DisplayRole).toString();
  if (width <= 0 || metrics.horizontalAdvance(text) <= width) return size;
  const QRect wrapped = metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text);
  size.setWidth(width + margins);
  size.setHeight(qMax(size.height(), wrapped.height() + size.height() - metrics.height()));
  return size;
}

bool WrappingItemDelegate::eventFilter(QObject* watched, QEvent* event) {
  // A new width wraps the rows anew, and so changes their heights.
  if (event->type() == QEvent::Resize && tree_.viewport()->width() != laidOutWidth_) {
    laidOutWidth_ = tree_.viewport()->width();
    tree_.doItemsLayout();
  }
  return QStyledItemDelegate::eventFilter(watched, event);
}
