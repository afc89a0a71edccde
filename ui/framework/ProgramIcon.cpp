// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/framework/ProgramIcon.h"

#include <QFile>

#include "ui/clip/ProgramResources.h"

namespace ProgramIcon {
namespace {

QString PicturePath(int resourceId, int size) {
  return QStringLiteral(":/icons/%1/%2.png").arg(resourceId).arg(size);
}

}  // namespace

QIcon Icon(int resourceId) {
  EnsureProgramResources();
  QIcon icon;
  for (int size : {kSmallSize, kLargeSize}) {
    const QString path = PicturePath(resourceId, size);
    if (QFile::exists(path)) icon.addFile(path, QSize(size, size));
  }
  return icon;
}

QPixmap Pixmap(int resourceId, int size) {
  EnsureProgramResources();
  return QPixmap(PicturePath(resourceId, size));
}

}  // namespace ProgramIcon
