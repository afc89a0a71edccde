// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/FolderBrowserDlg.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <functional>

#include "platform/ErrorText.h"
#include "platform/Errors.h"
#include "platform/UncPath.h"
#include "res/DialogTemplates.h"
#include "ui/framework/AccessibleLabel.h"
#include "ui/framework/ProgramIcon.h"
#include "ui/framework/ShownText.h"
#include "ui/framework/WrappingItemDelegate.h"

namespace {

// Shows the network as a tree in a dialog and reads each level when its item is first expanded.
// Expanding passes the item's id and entry to reader_, whose callback puts the finished level in
// inbox_ and queues DeliverLevels, which adds the children from the event loop. The id stored in
// an item leads to its record in nodes_, so a result finds its parent by number. With BIF_EDITBOX
// a name field and the tree's selection follow each other, typed_ telling which of them the user
// changed last; accept() settles chosen_ from that.
constexpr int kIdRole = Qt::UserRole;

// Domains and unrecognised kinds share the folder icon.
QStyle::StandardPixmap IconFor(platform::ItemKind kind) {
  switch (kind) {
    case platform::ItemKind::Network:
    case platform::ItemKind::Provider:
    case platform::ItemKind::Share:
      return QStyle::SP_DriveNetIcon;
    case platform::ItemKind::Server:
      return QStyle::SP_ComputerIcon;
    default:
      return QStyle::SP_DirIcon;
  }
}

}  // namespace

FolderBrowserDlg::FolderBrowserDlg(platform::NetworkBackend& network, const QString& title,
                                   unsigned flags, QWidget* parent)
    : QDialog(parent), reader_(network, [this](NetworkLevelReader::Level level) {
        {
          std::lock_guard lock(inboxMutex_);
          inbox_.push_back(std::move(level));
        }
        QMetaObject::invokeMethod(this, "DeliverLevels", Qt::QueuedConnection);
      }) {
  // The title that the caller asked for, as the browser of the platform the program was
  // written for shows it, and the program's icon: the window is the program's, not Qt's.
  setWindowTitle(title);
  setWindowIcon(ProgramIcon::Icon(res::IDR_MAINFRAME));

  auto* layout = new QVBoxLayout(this);
  auto* titleLabel = new QLabel(title, this);
  titleLabel->setWordWrap(true);
  layout->addWidget(titleLabel);

  tree_ = new QTreeWidget(this);
  tree_->setHeaderHidden(true);
  // A note on a level that cannot be read is a sentence; it wraps rather than run off the edge.
  tree_->setItemDelegate(new WrappingItemDelegate(*tree_));
  layout->addWidget(tree_, 1);
  AccessibleLabel::Tie(*titleLabel, *tree_);

  if (flags & platform::BIF_EDITBOX) {
    auto* row = new QHBoxLayout();
    auto* label = new QLabel(tr("&Name:"), this);
    edit_ = new QLineEdit(this);
    AccessibleLabel::Tie(*label, *edit_);
    row->addWidget(label);
    row->addWidget(edit_, 1);
    layout->addLayout(row);
    connect(edit_, &QLineEdit::textEdited, this, &FolderBrowserDlg::OnTextEdited);
  }

  // The busy indicator shares the buttons' row, so that it takes no room of its own.
  auto* bottomRow = new QHBoxLayout();
  busyLabel_ = new QLabel(tr("Reading the network..."), this);
  busy_ = new QProgressBar(this);
  busy_->setRange(0, 0);
  busy_->setTextVisible(false);
  const QFontMetrics metrics(font());
  busy_->setMaximumSize(metrics.averageCharWidth() * 16, busyLabel_->sizeHint().height());
  for (QWidget* widget : {static_cast<QWidget*>(busyLabel_), static_cast<QWidget*>(busy_)}) {
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
    widget->hide();
  }
  AccessibleLabel::Tie(*busyLabel_, *busy_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  okButton_ = buttons->button(QDialogButtonBox::Ok);
  bottomRow->addWidget(busyLabel_);
  bottomRow->addWidget(busy_);
  bottomRow->addStretch(1);
  bottomRow->addWidget(buttons);
  layout->addLayout(bottomRow);
  connect(buttons, &QDialogButtonBox::accepted, this, &FolderBrowserDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &FolderBrowserDlg::reject);

  connect(tree_, &QTreeWidget::itemExpanded, this, &FolderBrowserDlg::OnExpanded);
  connect(tree_, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current) { OnCurrentChanged(current); });

  // Sized in the font's terms, so that larger desktop text makes a larger browser.
  resize(metrics.averageCharWidth() * 64, metrics.lineSpacing() * 30);

  auto* root = new QTreeWidgetItem(tree_);
  AddNode(root, std::nullopt, platform::BrowsedItem{platform::ItemKind::Network, "Network", ""},
          true);
  tree_->setCurrentItem(root);
  root->setExpanded(true);
  OfferOk();
}

FolderBrowserDlg::~FolderBrowserDlg() = default;

platform::ItemKind FolderBrowserDlg::KindOf(const platform::NetEntry& entry) {
  switch (entry.displayType) {
    case platform::RESOURCEDISPLAYTYPE_NETWORK:
      return platform::ItemKind::Provider;
    case platform::RESOURCEDISPLAYTYPE_DOMAIN:
      return platform::ItemKind::Domain;
    case platform::RESOURCEDISPLAYTYPE_SERVER:
      return platform::ItemKind::Server;
    case platform::RESOURCEDISPLAYTYPE_SHARE:
    case platform::RESOURCEDISPLAYTYPE_SHAREADMIN:
      return platform::ItemKind::Share;
    default:
      return platform::ItemKind::Other;
  }
}

std::string FolderBrowserDlg::DisplayNameOf(const platform::NetEntry& entry) {
  // A server or a share shows its own part of the UNC path it names, read as every location is
  // read, so that the name shown and the path it yields never disagree; a name that reads as no
  // such path is shown as it came.
  const platform::ItemKind kind = KindOf(entry);
  platform::UncPath path;
  if ((kind == platform::ItemKind::Server || kind == platform::ItemKind::Share) &&
      platform::ParseUncPath(entry.remoteName, path) == platform::ERROR_SUCCESS) {
    if (kind == platform::ItemKind::Server) return path.server;
    if (!path.below.empty()) return path.below.back();
    if (!path.share.empty()) return path.share;
  }
  return entry.remoteName;
}

bool FolderBrowserDlg::HasUncPath(const platform::NetEntry& entry) {
  // A server (\\SERVER) or a share; a provider ("Samba Network") or a workgroup names no place
  // that the UNC path built from its name could be.
  platform::UncPath path;
  return platform::ParseUncPath(entry.remoteName, path) == platform::ERROR_SUCCESS;
}

std::string FolderBrowserDlg::PathOf(const platform::NetEntry& entry) {
  // A share has a path when its name reads as a UNC path with a server and a share.
  platform::UncPath path;
  if (KindOf(entry) != platform::ItemKind::Share ||
      platform::ParseUncPath(entry.remoteName, path) != platform::ERROR_SUCCESS || path.share.empty())
    return "";
  return entry.remoteName;
}

void FolderBrowserDlg::AddNode(QTreeWidgetItem* item, std::optional<platform::NetEntry> entry,
                               platform::BrowsedItem yields, bool container) {
  // Each node gets a fresh number, so a late result cannot land on another item.
  const uint64_t id = nextId_++;
  item->setText(0, ShownText::FromBytes(yields.displayName));
  item->setIcon(0, style()->standardIcon(IconFor(yields.kind)));
  item->setData(0, kIdRole, QVariant::fromValue<qulonglong>(id));
  if (entry && !entry->comment.empty()) item->setToolTip(0, ShownText::FromBytes(entry->comment));
  // The arrow must show before there are any children, since expanding the item is what starts
  // their read.
  item->setChildIndicatorPolicy(container ? QTreeWidgetItem::ShowIndicator
                                          : QTreeWidgetItem::DontShowIndicator);
  // Moves entry and yields away, so the lines that use them must stay above. The final false means
  // that the level has not been requested.
  nodes_[id] = Node{item, std::move(entry), std::move(yields), false};
}

// Placeholders and notes carry no id, so theirs reads as 0; comparing the item pointer keeps them
// from passing for a node with that number. They give null, as a null item does.
const FolderBrowserDlg::Node* FolderBrowserDlg::NodeOf(const QTreeWidgetItem* item) const {
  if (item == nullptr) return nullptr;
  const auto found = nodes_.find(item->data(0, kIdRole).toULongLong());
  return found != nodes_.end() && found->second.item == item ? &found->second : nullptr;
}

void FolderBrowserDlg::OnExpanded(QTreeWidgetItem* item) {
  const Node* found = NodeOf(item);
  // requested is not cleared again, so collapsing and reopening an item does not repeat its read,
  // even after an error.
  if (found == nullptr || found->requested) return;
  const uint64_t id = item->data(0, kIdRole).toULongLong();
  Node& node = nodes_[id];
  node.requested = true;
  auto* placeholder = new QTreeWidgetItem(item, QStringList{tr("Reading...")});
  placeholder->setFlags(Qt::NoItemFlags);
  // Counts reads in progress; OnLevelRead takes one off, so the count relies on one Level coming
  // back for each Read.
  ++pendingReads_;
  busyLabel_->show();
  busy_->show();
  reader_.Read(id, node.entry);
}

void FolderBrowserDlg::DeliverLevels() {
  std::vector<NetworkLevelReader::Level> levels;
  {
    std::lock_guard lock(inboxMutex_);
    // Takes everything at once and releases the lock before the tree is built. If two levels
    // arrive before the first queued call runs, that call handles both and the second finds the
    // inbox empty.
    levels.swap(inbox_);
  }
  for (const NetworkLevelReader::Level& level : levels) OnLevelRead(level);
}

void FolderBrowserDlg::OnLevelRead(const NetworkLevelReader::Level& level) {
  const auto found = nodes_.find(level.id);
  if (found == nodes_.end()) return;
  QTreeWidgetItem* parent = found->second.item;
  // With two reads in progress the count goes 2, 1, 0, and the indicator stays until the second
  // level arrives.
  if (--pendingReads_ == 0) {
    busyLabel_->hide();
    busy_->hide();
  }
  // A level is read once, so the only child here is the placeholder; no record in nodes_ loses its
  // item.
  qDeleteAll(parent->takeChildren());
  for (const platform::NetEntry& entry : level.entries) {
    platform::BrowsedItem yields{KindOf(entry), DisplayNameOf(entry), PathOf(entry)};
    const bool container = (entry.usage & platform::RESOURCEUSAGE_CONTAINER) != 0;
    AddNode(new QTreeWidgetItem(parent), entry, std::move(yields), container);
  }
  // Entries and an error can come together; the note then follows the entries.
  if (level.error != platform::ERROR_SUCCESS) {
    const QString note =
        !level.errorText.empty()
            ? ShownText::FromBytes(level.errorText)
            : tr("Cannot be read: %1").arg(ShownText::FromProgram(platform::ErrorText(level.error)));
    auto* noteItem = new QTreeWidgetItem(parent, QStringList{note});
    noteItem->setToolTip(0, tr("%1 (error %2)").arg(note).arg(level.error));
    // Reachable with the arrow keys, so that a screen reader reads it, but never chosen.
    noteItem->setFlags(Qt::ItemIsEnabled);
  }
  // An empty level without an error loses its arrow; a note counts as a child and keeps it.
  if (parent->childCount() == 0)
    parent->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
  // A name typed before its level arrived selects the item as soon as it is shown.
  if (typed_ && edit_ != nullptr) OnTextEdited(edit_->text());
}

void FolderBrowserDlg::OfferOk() {
  if (okButton_ != nullptr) okButton_->setEnabled(CanChoose());
}

bool FolderBrowserDlg::CanChoose() const {
  if (typed_ && edit_ != nullptr && !edit_->text().trimmed().isEmpty()) return true;
  const Node* node = NodeOf(tree_->currentItem());
  return node != nullptr && node->entry && HasUncPath(*node->entry);
}

void FolderBrowserDlg::OnCurrentChanged(QTreeWidgetItem* current) {
  const Node* node = NodeOf(current);
  if (!selectingTyped_ && node != nullptr && edit_ != nullptr) {
    edit_->setText(ShownText::FromBytes(node->yields.displayName));
    typed_ = false;
  }
  OfferOk();
}

void FolderBrowserDlg::OnTextEdited(const QString& text) {
  typed_ = true;
  QTreeWidgetItem* item = FindVisible(text);
  if (item != nullptr && item != tree_->currentItem()) {
    selectingTyped_ = true;
    tree_->setCurrentItem(item);
    tree_->scrollToItem(item);
    selectingTyped_ = false;
  }
  OfferOk();
}

// Compares whole names, ignoring case and outer spaces; where several items match, the first in
// tree order wins.
QTreeWidgetItem* FolderBrowserDlg::FindVisible(const QString& text) const {
  const QString wanted = text.trimmed();
  if (wanted.isEmpty()) return nullptr;
  const auto matches = [&](const QTreeWidgetItem* item) {
    const Node* node = NodeOf(item);
    if (node == nullptr) return false;
    const auto same = [&](const std::string& name) {
      // Against what the tree shows, since that is what the user can type.
      return !name.empty() && ShownText::FromBytes(name).compare(wanted, Qt::CaseInsensitive) == 0;
    };
    // A share can be typed by its shown name, such as "docs", or in full, such as "\\files\docs".
    return same(node->yields.displayName) || same(node->yields.path) ||
           (node->entry && same(node->entry->remoteName));
  };
  // Pre-order through the opened containers only: what the user can see.
  std::function<QTreeWidgetItem*(QTreeWidgetItem*)> search = [&](QTreeWidgetItem* item) {
    // Tested before the expansion check, so that a closed container can itself be found.
    if (matches(item)) return item;
    // The casts give the lambda's returns one type; a bare nullptr would not compile beside the
    // pointers.
    if (!item->isExpanded()) return static_cast<QTreeWidgetItem*>(nullptr);
    for (int index = 0; index < item->childCount(); ++index)
      if (QTreeWidgetItem* found = search(item->child(index))) return found;
    return static_cast<QTreeWidgetItem*>(nullptr);
  };
  for (int index = 0; index < tree_->topLevelItemCount(); ++index)
    if (QTreeWidgetItem* found = search(tree_->topLevelItem(index))) return found;
  return nullptr;
}

void FolderBrowserDlg::accept() {
  const QString typed = edit_ != nullptr ? edit_->text().trimmed() : QString();
  if (typed_ && !typed.isEmpty()) {
    if (const Node* node = NodeOf(FindVisible(typed))) {
      chosen_ = node->yields;
    } else {
      // A name the tree does not show is taken as the user wrote it: the server or the path
      // that it names is proven later like any typed location.
      // An smb:// or // address stands for the UNC path it names, as in the location field.
      std::string name = ShownText::FromTyped(typed);
      std::string unc;
      if (platform::ReadAddress(name, unc) == platform::AddressReading::Read) name = std::move(unc);
      name.erase(0, std::min(name.find_first_not_of('\\'), name.size()));
      if (!name.empty()) chosen_ = platform::BrowsedItem{platform::ItemKind::Other, std::move(name), ""};
    }
  }
  if (!chosen_) {
    // Also for Enter, or anything else that accepts while OK is not offered.
    if (!CanChoose()) return;
    chosen_ = NodeOf(tree_->currentItem())->yields;
  }
  QDialog::accept();
}
