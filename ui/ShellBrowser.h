// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Makes the shell's folder browser open the network folder browser dialog. Call once, after the
// QApplication exists; later calls change nothing.
void InstallFolderBrowser();
