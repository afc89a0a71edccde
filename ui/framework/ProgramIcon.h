// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QIcon>
#include <QPixmap>

// The program's icon resources (16 by 16 and 32 by 32 pictures under one id), read from the
// resources compiled into the user interface.
namespace ProgramIcon {

constexpr int kSmallSize = 16;
constexpr int kLargeSize = 32;

// Both pictures of the icon; a null icon when the resource is missing.
QIcon Icon(int resourceId);
QPixmap Pixmap(int resourceId, int size);

}  // namespace ProgramIcon
