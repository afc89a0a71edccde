// SPDX-License-Identifier: GPL-3.0-or-later
#include <cerrno>
#include <cstdio>

#include "host/File.h"
#include "platform/ErrnoMapping.h"
#include "platform/Errors.h"

namespace platform {
namespace {

constexpr size_t kMaximumDescription = 1023;
constexpr const char* kUnnamed = "an unnamed file";

// One sentence per cause; %s is the file. Sentences that begin with the file are marked, so
// that an unnamed file still starts the sentence with a capital.
struct Sentence {
  const char* format;
  bool startsWithFile;
};

Sentence SentenceFor(FileCause cause) {
  switch (cause) {
    case FileCause::None: return {"%s was accessed without any error.", true};
    case FileCause::Generic: return {"An unexpected error occurred while accessing %s.", false};
    case FileCause::FileNotFound: return {"%s does not exist.", true};
    case FileCause::BadPath: return {"The path %s is not valid.", false};
    case FileCause::TooManyOpenFiles:
      return {"%s could not be opened because too many files are open.", true};
    case FileCause::AccessDenied: return {"Access to %s was denied.", false};
    case FileCause::SharingViolation: return {"%s is in use by another program.", true};
    case FileCause::LockViolation: return {"%s is locked by another program.", true};
    case FileCause::DiskFull: return {"There is no room left on the disk for %s.", false};
    case FileCause::HardIO: return {"A hardware error occurred while accessing %s.", false};
    case FileCause::EndOfFile: return {"The end of %s was reached unexpectedly.", false};
  }
  return {"An unexpected error occurred while accessing %s.", false};
}

std::string Fill(const char* format, const std::string& name) {
  char buffer[kMaximumDescription + 1];
  std::snprintf(buffer, sizeof buffer, format, name.c_str());
  return buffer;
}

// Keeps the end of a long path, where the file's own name is, starting on a character boundary.
std::string Shorten(const std::string& path, size_t budget) {
  if (path.size() <= budget) return path;
  size_t start = path.size() - (budget > 3 ? budget - 3 : 0);
  while (start < path.size() && (static_cast<unsigned char>(path[start]) & 0xC0) == 0x80) ++start;
  return "..." + path.substr(start);
}

// What the errno table leaves to its caller, as a call on a host file means it.
uint32_t FileFallback(int error) {
  if (error == EIO) return ERROR_CRC;
  if (error == EAGAIN || error == EWOULDBLOCK) return ERROR_LOCK_VIOLATION;
  return ERROR_GEN_FAILURE;
}

// The cause by which the framework's file exception chooses its sentence, from the code the
// failure has.
FileCause CauseOf(uint32_t code) {
  switch (code) {
    case ERROR_SUCCESS: return FileCause::None;
    case ERROR_FILE_NOT_FOUND: return FileCause::FileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_PARAMETER: return FileCause::BadPath;
    case ERROR_TOO_MANY_OPEN_FILES: return FileCause::TooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_FILE_EXISTS: return FileCause::AccessDenied;
    case ERROR_SHARING_VIOLATION: return FileCause::SharingViolation;
    case ERROR_LOCK_VIOLATION: return FileCause::LockViolation;
    case ERROR_DISK_FULL: return FileCause::DiskFull;
    case ERROR_CRC: return FileCause::HardIO;
    default: return FileCause::Generic;
  }
}

}  // namespace

std::string FileError::Describe() const {
  const Sentence sentence = SentenceFor(cause);
  std::string name = path.empty() ? std::string(kUnnamed) : path;
  if (path.empty() && sentence.startsWithFile) name[0] = 'A';
  const size_t frame = std::string(sentence.format).size() - 2;  // the sentence without %s
  name = Shorten(name, kMaximumDescription - frame);
  return Fill(sentence.format, name);
}

FileError FileError::FromErrno(int error, const std::string& path) {
  FileError result;
  result.osError = error;
  result.path = path;
  result.cause = CauseOf(ErrorFromErrno(error, FileFallback(error)));
  return result;
}

}  // namespace platform
