// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // The dialogs are driven without a display unless the run asks for one, on a screen of a common
  // laptop's size (the offscreen platform's own is 800 by 600), which the dialogs fit at the
  // desktop's font and outgrow at a large one.
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform.isEmpty() || platform == "offscreen")
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + TOLLVANE_UI_SCREEN);
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
