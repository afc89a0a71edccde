// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

// The icon and the clip are compiled into the user-interface library as Qt resources. A static
// library's resources are registered only when something asks for them: this file does so when
// the program starts, and EnsureProgramResources makes sure of it for a reader that may run
// before that. Safe to call any number of times.
void EnsureProgramResources();

// The resource path of clip resourceId (":/clips/1200.avi"), or an empty string for an id the
// program has no clip for.
QString ClipResourcePath(int resourceId);
