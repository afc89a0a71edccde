// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QListWidget>
#include <string>

// A single-selection list box of byte strings. A sorted list keeps its entries in alphabetical
// order, case-insensitively, as they are added, so an index is always an index in that order.
// Entries keep their bytes: what was added is what GetText gives back.
class ResultList : public QListWidget {
  Q_OBJECT

 public:
  enum class Order { Insertion, Sorted };
  static constexpr int LB_ERR = -1;

  ResultList(QWidget* parent, Order order);

  // The index at which the entry now stands.
  int AddString(const std::string& text);
  // The number of entries left, or LB_ERR for an index out of range.
  int DeleteString(int index);
  int GetCount() const { return count(); }
  // The selected index, or LB_ERR when nothing is selected.
  int GetCurSel() const;
  // LB_ERR when the index is out of range (and nothing is then selected).
  int SetCurSel(int index);
  std::string GetText(int index) const;
  // An entry that only tells something (no location is there) is shown but never selected.
  void SetSelectable(int index, bool selectable);

 signals:
  // A double click anywhere in the list, as the list's notification reports it.
  void DoubleClicked();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  int SortedPosition(const QString& text) const;

  Order order_;
};
