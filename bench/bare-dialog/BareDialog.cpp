// SPDX-License-Identifier: GPL-3.0-or-later
// A bare Qt 6 dialog with about as many widgets as Tollvane's main dialog, built with the same
// flags: the yardstick for the program's start-up time and memory (bench/StartupBenchmark.cpp).
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QDialog dialog;
  dialog.setWindowTitle("Bare dialog");
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel("The current server location is:"));
  layout->addWidget(new QLineEdit);
  layout->addWidget(new QListWidget);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->addButton("Search", QDialogButtonBox::ActionRole);
  buttons->addButton("Browse...", QDialogButtonBox::ActionRole);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  dialog.show();
  return dialog.exec();
}
