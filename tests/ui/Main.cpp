// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>

#include "ui/framework/QtWaitCursor.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // The dialogs are driven without a display unless the run asks for one.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QtWaitCursor::Install();
  return RUN_ALL_TESTS();
}
