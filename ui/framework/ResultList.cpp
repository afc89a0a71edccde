// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/framework/ResultList.h"

#include "ui/framework/ShownText.h"

namespace {
constexpr int kBytesRole = Qt::UserRole;
}

ResultList::ResultList(QWidget* parent, Order order) : QListWidget(parent), order_(order) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSortingEnabled(false);
}

int ResultList::SortedPosition(const QString& text) const {
  // After every entry that does not sort behind it, so equal entries keep the order they came in.
  int low = 0;
  int high = count();
  while (low < high) {
    const int middle = (low + high) / 2;
    // The list's alphabetical order, which is for the person reading it: letters of every script
    // compare without regard to case (Unicode's case folding of the shown text), so that an
    // accented capital stands with its small letter. Not the ASCII fold by which names compare on
    // the network: the order only arranges what is shown, and entries keep their bytes.
    if (QString::compare(item(middle)->text(), text, Qt::CaseInsensitive) <= 0)
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

int ResultList::AddString(const std::string& text) {
  // A name from the network may carry control bytes: they are shown, never acted on.
  const ShownText shown(text);
  auto* entry = new QListWidgetItem(shown.Shown());
  entry->setData(kBytesRole, QVariant::fromValue(shown));
  const int index = order_ == Order::Sorted ? SortedPosition(shown.Shown()) : count();
  insertItem(index, entry);
  return index;
}

int ResultList::DeleteString(int index) {
  if (index < 0 || index >= count()) return LB_ERR;
  delete takeItem(index);
  return count();
}

int ResultList::GetCurSel() const {
  const QList<QListWidgetItem*> selected = selectedItems();
  if (selected.isEmpty()) return LB_ERR;
  return row(selected.first());
}

int ResultList::SetCurSel(int index) {
  if (index < 0 || index >= count()) {
    clearSelection();
    return LB_ERR;
  }
  setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
  return index;
}

std::string ResultList::GetText(int index) const {
  if (index < 0 || index >= count()) return {};
  return item(index)->data(kBytesRole).value<ShownText>().Bytes();
}

void ResultList::SetSelectable(int index, bool selectable) {
  QListWidgetItem* entry = item(index);
  if (entry == nullptr) return;
  entry->setFlags(selectable ? entry->flags() | Qt::ItemIsSelectable : entry->flags() & ~Qt::ItemIsSelectable);
  if (!selectable) entry->setSelected(false);
}

void ResultList::mouseDoubleClickEvent(QMouseEvent* event) {
  QListWidget::mouseDoubleClickEvent(event);
  emit DoubleClicked();
}
