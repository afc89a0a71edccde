// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QImage>
#include <QSet>

#include "ui/clip/ProgramResources.h"

namespace {

TEST(ProgramResources, IconHasTwoSixteenColourPictures) {
  EnsureProgramResources();
  for (const int size : {16, 32}) {
    SCOPED_TRACE(size);
    const QImage picture(QStringLiteral(":/icons/128/%1.png").arg(size));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(size, size));
    QSet<QRgb> colours;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) colours.insert(picture.pixel(x, y));
    EXPECT_LE(colours.size(), 16);
    EXPECT_GE(colours.size(), 8) << "a picture, not a blot";
    EXPECT_EQ(qAlpha(picture.pixel(size - 1, 0)), 0) << "the background is see-through";
  }
}

}  // namespace
