// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDialog>
#include <QString>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/NetworkBackend.h"
#include "system/Shell.h"
#include "ui/NetworkLevelReader.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The network folder browser: a tree rooted at the network neighbourhood whose containers are
// read when the user opens them, on the level reader's thread, and an optional edit box for an
// item's name. It yields what the user chose; proving it is the caller's business.
class FolderBrowserDlg : public QDialog {
  Q_OBJECT

 public:
  FolderBrowserDlg(platform::NetworkBackend& network, const QString& title, unsigned flags,
                   QWidget* parent = nullptr);
  ~FolderBrowserDlg() override;

  // After the dialog was accepted: the chosen item.
  const std::optional<platform::BrowsedItem>& Chosen() const { return chosen_; }

  // What each kind of entry shows and yields; the browser's own rules, shared with its tests.
  static platform::ItemKind KindOf(const platform::NetEntry& entry);
  static std::string DisplayNameOf(const platform::NetEntry& entry);
  static std::string PathOf(const platform::NetEntry& entry);
  // Whether choosing the entry gives a UNC path: OK is offered only then (or for a typed name).
  static bool HasUncPath(const platform::NetEntry& entry);

 public slots:
  void accept() override;

 private slots:
  void DeliverLevels();

 private:
  struct Node {
    QTreeWidgetItem* item = nullptr;
    std::optional<platform::NetEntry> entry;  // none for the network's root
    platform::BrowsedItem yields;
    bool requested = false;
  };

  void AddNode(QTreeWidgetItem* item, std::optional<platform::NetEntry> entry,
               platform::BrowsedItem yields, bool container);
  void OnExpanded(QTreeWidgetItem* item);
  void OnLevelRead(const NetworkLevelReader::Level& level);
  void OnCurrentChanged(QTreeWidgetItem* current);
  void OnTextEdited(const QString& text);
  bool CanChoose() const;
  void OfferOk();
  QTreeWidgetItem* FindVisible(const QString& text) const;
  const Node* NodeOf(const QTreeWidgetItem* item) const;

  QTreeWidget* tree_ = nullptr;
  QLineEdit* edit_ = nullptr;
  QPushButton* okButton_ = nullptr;
  QLabel* busyLabel_ = nullptr;
  QProgressBar* busy_ = nullptr;
  std::unordered_map<uint64_t, Node> nodes_;
  uint64_t nextId_ = 0;
  int pendingReads_ = 0;
  bool typed_ = false;
  bool selectingTyped_ = false;
  std::optional<platform::BrowsedItem> chosen_;
  // Levels read but not yet shown. The reader fills it under the lock and then only wakes the
  // dialog, so that every byte of a level crosses threads under the lock.
  std::mutex inboxMutex_;
  std::vector<NetworkLevelReader::Level> inbox_;
  // Declared last so that it is destroyed first: its thread has stopped before anything that
  // a delivery reaches is gone.
  NetworkLevelReader reader_;
};
