// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstddef>
#include <string>

// Host files for the reference file and the logs. Errors are values: every call that can fail
// reports a FileError, whose description names the file in one sentence per cause.
namespace platform {

enum class FileCause {
  None,
  Generic,
  FileNotFound,
  BadPath,
  TooManyOpenFiles,
  AccessDenied,
  SharingViolation,
  LockViolation,
  DiskFull,
  HardIO,
  EndOfFile,
};

struct FileError {
  FileCause cause = FileCause::None;
  int osError = 0;
  std::string path;
  // "Access to /x/root.ref was denied." and the like; at most 1,023 bytes.
  std::string Describe() const;
  static FileError FromErrno(int error, const std::string& path);
};

class File {
 public:
  enum class Mode {
    // Existing files only, others may read and write meanwhile. Directories are refused.
    ReadShared,
    // Create or open, keep the content, read and write; held for exclusive use (an exclusive
    // lock) until closed. A second opener waits for the lock, up to kLockWaitMilliseconds.
    AppendExclusive,
  };
  static constexpr int kLockWaitMilliseconds = 10000;

  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool Open(const std::string& path, Mode mode, FileError* error = nullptr);
  // Bytes read, 0 at the end of the file, -1 on failure.
  long Read(void* buffer, size_t count, FileError* error = nullptr);
  // Fewer bytes stored than asked counts as a failure.
  bool Write(const void* buffer, size_t count, FileError* error = nullptr);
  bool SeekToEnd(FileError* error = nullptr);
  bool Close(FileError* error = nullptr);
  bool IsOpen() const { return descriptor_ >= 0; }

 private:
  int descriptor_ = -1;
  std::string path_;
};

// Replaces a file's whole content. Atomically where it can: a temporary file in the same
// directory, written, flushed and renamed over the target, so that a failure leaves the old file
// as it was. Where the directory refuses a new file but the file itself may be written, or where
// the replacement would not keep the file's owner and group (someone else's file in a directory
// that all may write), the file is written in place instead, as writing it by its name would:
// truncated only once the whole new text is in memory, then written and flushed, under an
// exclusive lock. A symbolic link is followed to the file it names; that file is the one the
// errors name.
class FileReplacer {
 public:
  FileReplacer() = default;
  FileReplacer(const FileReplacer&) = delete;
  FileReplacer& operator=(const FileReplacer&) = delete;
  ~FileReplacer();  // abandons an uncommitted replacement

  // Fails when the target exists and may not be written, or does not exist and its directory
  // refuses a new file.
  bool Open(const std::string& path, FileError* error = nullptr);
  // Keeps the bytes for Commit; the file is not touched yet.
  bool Write(const void* buffer, size_t count, FileError* error = nullptr);
  bool Commit(FileError* error = nullptr);
  void Abandon();
  // The file that is written: the path given to Open, or the file that its links lead to.
  const std::string& Target() const { return path_; }

 private:
  enum class Way { Replace, InPlace };
  bool ReplaceByRename(FileError* error);
  bool WriteInPlace(FileError* error);

  bool open_ = false;
  Way way_ = Way::Replace;
  int descriptor_ = -1;
  std::string path_;
  std::string temporaryPath_;
  std::string text_;
};

}  // namespace platform
