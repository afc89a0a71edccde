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

// Replaces a file's whole content atomically: a temporary file in the same directory, written,
// flushed and renamed over the target. A failure leaves the old file as it was.
class FileReplacer {
 public:
  FileReplacer() = default;
  FileReplacer(const FileReplacer&) = delete;
  FileReplacer& operator=(const FileReplacer&) = delete;
  ~FileReplacer();  // abandons an uncommitted replacement

  // Fails when the temporary file cannot be made, or when the target exists and may not be
  // written; the error then names the target.
  bool Open(const std::string& path, FileError* error = nullptr);
  bool Write(const void* buffer, size_t count, FileError* error = nullptr);
  bool Commit(FileError* error = nullptr);
  void Abandon();

 private:
  int descriptor_ = -1;
  std::string path_;
  std::string temporaryPath_;
};

}  // namespace platform
