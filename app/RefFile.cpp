// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/LocatorApp.h"
#include "app/Logs.h"
#include "system/CurrentDirectory.h"
#include "base/Format.h"
#include "system/MessageBox.h"

std::string CLocatorApp::ReadRefFile() {
  std::string location;
  if (ReadFirstLine(m_strRefFile, location) == 1) return location;
  return {};
}

int CLocatorApp::ReadFirstLine(std::string path, std::string& out) {
  if (path.empty()) return 0;
  platform::File file;
  if (!file.Open(path, platform::File::Mode::ReadShared)) return 0;
  out = ReadLine(file);
  // ReadLine closes the file when a read fails: that is taken as a file that cannot be read.
  if (!file.IsOpen()) {
    out.clear();
    return 0;
  }
  file.Close();
  const size_t carriageReturn = out.find('\r');
  if (carriageReturn != std::string::npos) out.erase(carriageReturn);
  return 1;
}

std::string CLocatorApp::ReadLine(platform::File& file) {
  std::string line;
  // One byte per read, never ahead: what follows the line stays unread.
  for (;;) {
    char byte = 0;
    const long read = file.Read(&byte, 1);
    if (read < 0) {
      file.Close();
      return {};
    }
    if (read != 1 || byte == '\0' || byte == '\n') return line;
    line += byte;
  }
}

int CLocatorApp::WriteRefFile() {
  if (m_strAccepted.empty()) return 1;
  const std::string text = AppendSubDir(m_strAccepted);
  if (WriteTextFile(m_strRefFile, text) == 1) return 1;
  // The directory to check is the one that holds the file that failed: through a link, another
  // one than the home directory, and the box then says which file that is.
  std::string directory = m_strHomeDir;
  std::string through;
  if (!failedFile_.empty() && failedFile_ != m_strRefFile) {
    const size_t separator = failedFile_.rfind(platform::kLocalSeparator);
    directory = separator == std::string::npos ? "." : failedFile_.substr(0, separator == 0 ? 1 : separator);
    through = platform::Format(" (root.ref leads to %s)", failedFile_.c_str());
  }
  platform::ShowMessageBox(system_.Desktop(), platform::Format("Unable to write root.ref file. Check the permissions on "
                                            "the directory: %s",
                                            directory.c_str()) +
                               through,
                           platform::MB_OK | platform::MB_ICONWARNING);
  return 0;
}

int CLocatorApp::WriteTextFile(std::string path, std::string text) {
  AppendErrorLog(m_bLogging, platform::Format("Writing file: %s\n", path.c_str()));
  failedFile_.clear();
  if (text.empty()) return 0;
  // The old file stays whole until the new text is complete in memory; where the directory
  // allows, until the new file is safely on disk.
  platform::FileReplacer replacer;
  platform::FileError error;
  if (!replacer.Open(path, &error)) {
    failedFile_ = replacer.Target();
    AppendErrorLog(m_bLogging, platform::Format("ERROR: %s, while opening file: %s\n",
                                                error.Describe().c_str(), path.c_str()));
    return 0;
  }
  if (!replacer.Write(text.data(), text.size()) || !replacer.Commit()) {
    failedFile_ = replacer.Target();
    AppendErrorLog(m_bLogging, "EXCEPTION: while writing or closing file");
    replacer.Abandon();
    return 0;
  }
  AppendErrorLog(m_bLogging, "File closed\n");
  return 1;
}
