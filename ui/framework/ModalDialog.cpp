// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/framework/ModalDialog.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "system/MessageBox.h"
#include "ui/framework/AccessibleLabel.h"
#include "ui/framework/DataExchange.h"
#include "ui/framework/FittedLayout.h"
#include "ui/framework/NoMaximise.h"
#include "ui/framework/SystemMenu.h"

namespace {

QString WidgetText(const QWidget* widget) {
  if (auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text();
  if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
  return {};
}

void SetWidgetText(QWidget* widget, const QString& text) {
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    // Writing the same text back would move the caret of someone typing in the field.
    if (edit->text() != text) edit->setText(text);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    AccessibleLabel::SetText(*label, text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(text);
  }
}

}  // namespace

ModalDialog::ModalDialog(int templateId, QWidget* parent) : QDialog(parent), templateId_(templateId) {
  const res::DialogTemplate* dialogTemplate = res::FindDialogTemplate(templateId_);
  if (dialogTemplate != nullptr && !(dialogTemplate->styles & res::kMaximizeBox)) RefuseMaximise(*this);
  if (dialogTemplate != nullptr && (dialogTemplate->styles & res::kSystemMenu)) {
    systemMenu_ = std::make_unique<SystemMenu>(
        *this, [this](unsigned commandId) { OnSysCommand(commandId, 0); });
  }
}

ModalDialog::~ModalDialog() = default;

bool ModalDialog::CreateControls() {
  if (created_) return true;
  const res::DialogTemplate* dialogTemplate = res::FindDialogTemplate(templateId_);
  if (dialogTemplate == nullptr) return false;
  const DialogBuilder builder(DialogBuilder::DialogFont(*dialogTemplate));
  controls_ = builder.Build(*dialogTemplate, *this);
  templateSize_ = size();
  std::vector<FittedLayout::Control> shapes;
  for (const BuiltControl& control : controls_)
    shapes.push_back(FittedLayout::Control{control.kind, control.widget, control.widget->geometry()});
  fittedLayout_ = std::make_unique<FittedLayout>(std::move(shapes), templateSize_, fontMetrics().lineSpacing());
  for (const BuiltControl& control : controls_) {
    auto* button = qobject_cast<QPushButton*>(control.widget);
    if (button == nullptr) continue;
    const int id = control.id;
    connect(button, &QPushButton::clicked, this, [this, id] {
      if (id == platform::IDOK)
        OnOK();
      else if (id == platform::IDCANCEL)
        OnCancel();
      else
        OnCommand(id);
    });
  }
  created_ = true;
  return true;
}

int ModalDialog::DoModal() {
  if (!CreateControls()) return -1;
  ended_ = false;
  if (OnInitDialog()) FocusFirstTabStop();
  // A handler that initialisation ran may already have ended the dialog.
  if (ended_) return result();
  // The native window first, so that the frame it will have is known where the platform
  // draws or reports it before the window is shown.
  winId();
  FitToScreen(windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins());
  return exec();
}

void ModalDialog::FitToScreen(const QMargins& frame) {
  if (!fittedLayout_ || !fittedLayout_->CanStretch()) return;
  const QScreen* where = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
  if (where == nullptr) return;
  const QRect area = where->availableGeometry();
  const QSize room(area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom());
  const QSize now = fitted_ ? size() : templateSize_;
  if (now.width() <= room.width() && now.height() <= room.height()) return;
  if (!fitted_) {
    fitted_ = true;
    setMinimumSize(fittedLayout_->MinimumSize());
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  resize(now.boundedTo(room).expandedTo(fittedLayout_->MinimumSize()));
  fittedLayout_->Apply(size());
  move(area.topLeft());
}

void ModalDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (fitted_) fittedLayout_->Apply(size());
}

void ModalDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The window's frame is known only once it is shown (and on X11 once the window manager has
  // framed it): a dialog whose frame then reaches past the screen is fitted after all.
  QTimer::singleShot(0, this, [this] {
    if (windowHandle() != nullptr) FitToScreen(windowHandle()->frameMargins());
  });
}

void ModalDialog::FocusFirstTabStop() {
  for (const BuiltControl& control : controls_) {
    QWidget* widget = control.widget;
    if ((control.styles & res::kTabStop) && widget->isEnabled() && widget->focusPolicy() != Qt::NoFocus &&
        !widget->isHidden()) {
      widget->setFocus(Qt::TabFocusReason);
      return;
    }
  }
}

bool ModalDialog::UpdateData(bool saveAndValidate) {
  if (!created_) return false;
  DataExchange exchange(*this,
                        saveAndValidate ? DataExchange::Direction::ControlsToMembers
                                        : DataExchange::Direction::MembersToControls,
                        !controlsAttached_);
  controlsAttached_ = true;
  DoDataExchange(exchange);
  return true;
}

QWidget* ModalDialog::GetDlgItem(int id) const {
  for (const BuiltControl& control : controls_)
    if (control.id == id) return control.widget;
  return nullptr;
}

std::string ModalDialog::GetDlgItemText(int id) const {
  const QWidget* widget = GetDlgItem(id);
  if (widget == nullptr) return {};
  const QString text = WidgetText(widget);
  const auto shown = shownTexts_.find(id);
  if (shown == shownTexts_.end()) return ShownText::FromTyped(text);
  return shown->second.BytesBehind(text);
}

void ModalDialog::SetDlgItemText(int id, const std::string& text) {
  QWidget* widget = GetDlgItem(id);
  if (widget == nullptr) return;
  ShownText shown(text);
  SetWidgetText(widget, shown.Shown());
  shownTexts_[id] = std::move(shown);
}

void ModalDialog::DoDataExchange(DataExchange&) {}

bool ModalDialog::OnInitDialog() {
  UpdateData(false);
  return true;
}

void ModalDialog::OnOK() {
  if (!UpdateData(true)) return;
  EndDialog(platform::IDOK);
}

void ModalDialog::OnCancel() { EndDialog(platform::IDCANCEL); }

void ModalDialog::OnCommand(int) {}

void ModalDialog::OnSysCommand(unsigned commandId, platform::LParam) {
  if ((commandId & 0xFFF0) == SystemMenu::SC_CLOSE) close();
}

void ModalDialog::done(int result) {
  ended_ = true;
  QDialog::done(result);
}

void ModalDialog::reject() { OnCancel(); }


void ModalDialog::keyPressEvent(QKeyEvent* event) {
  const bool shiftF10 = event->key() == Qt::Key_F10 && (event->modifiers() & Qt::ShiftModifier);
  if ((shiftF10 || event->key() == Qt::Key_Menu) && systemMenu_) {
    systemMenu_->Popup(KeyboardMenuPosition());
    return;
  }
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    const QWidget* cancel = GetDlgItem(platform::IDCANCEL);
    if (cancel == nullptr || cancel->isEnabled()) OnCancel();
    return;
  }
  QDialog::keyPressEvent(event);
}

void ModalDialog::contextMenuEvent(QContextMenuEvent* event) {
  if (!systemMenu_) {
    QDialog::contextMenuEvent(event);
    return;
  }
  const QPoint where = event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                                   : KeyboardMenuPosition();
  systemMenu_->Popup(where);
}

QPoint ModalDialog::KeyboardMenuPosition() const {
  // Below the control that has the focus, where the user's eyes are, as menus that the keyboard
  // opens on Linux desktops do; the dialog's corner when nothing in it has the focus.
  const QWidget* focus = focusWidget();
  if (focus == nullptr || !isAncestorOf(focus)) return mapToGlobal(QPoint(0, 0));
  return focus->mapToGlobal(QPoint(0, focus->height()));
}
