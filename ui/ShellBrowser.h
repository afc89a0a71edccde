#pragma once

// Makes the shell's folder browser open the network folder browser dialog. Call once, after the
// QApplication exists; later calls change nothing.
void InstallFolderBrowser();
