// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QStyledItemDelegate>

class QTreeView;

// Gives a tree's rows the height that their wrapped text needs at the column's width; the tree
// view alone sizes every row for a single line, which cuts a sentence off.
// It draws as the standard delegate does and knows nothing of what the rows hold.
class WrappingItemDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit WrappingItemDelegate(QTreeView& tree);

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QTreeView& tree_;
  int laidOutWidth_ = -1;
};
