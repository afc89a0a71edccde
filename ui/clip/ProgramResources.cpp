// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/clip/ProgramResources.h"

#include <QtCore/qglobal.h>

// Q_INIT_RESOURCE names a function at global scope, so this helper may not sit in a namespace.
static void RegisterResources() { Q_INIT_RESOURCE(resources); }

void EnsureProgramResources() {
  static const bool registered = [] {
    RegisterResources();
    return true;
  }();
  (void)registered;
}

namespace {

// Registered when the program starts, before any icon is read, for every program that links the
// animation control (and so the main dialog).
[[maybe_unused]] const bool kRegisteredAtStart = (EnsureProgramResources(), true);

}  // namespace

QString ClipResourcePath(int resourceId) {
  struct Entry {
    int id;
    const char* path;
  };
  static constexpr Entry kClips[] = {{1200, ":/clips/1200.avi"}};
  for (const Entry& entry : kClips) {
    if (entry.id == resourceId) return QString::fromLatin1(entry.path);
  }
  return {};
}
