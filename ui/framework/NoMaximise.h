// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

// Keeps a window that has no maximise box from being maximised. Qt 6.4 draws its own title bar
// on Wayland compositors that leave it to the program (weston, GNOME), with minimise and
// maximise buttons whatever the window's flags ask for; a fixed-size dialog or message box that
// is maximised there is put back at once. Minimising is left to the window manager.
void RefuseMaximise(QWidget& window);
