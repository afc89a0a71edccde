// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "app/Logs.h"
#include "system/MessageBox.h"
#include "support/AppFixture.h"
#include "support/FilePermissions.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Checks how the location file root.ref is read and written, and what is logged and shown when
// that fails. Reading is tested on byte shapes and on paths that cannot be read. Writing runs in a
// shared fixture that keeps the home directory, which holds root.ref, apart from the current
// directory, which receives the error log. Message boxes go to a recorder, so a failure can be
// checked without a window. Several tests change process-wide state such as permissions, a
// resource limit or a signal, and keep that change to the call under test.
struct MessageBoxRecorder {
  MessageBoxRecorder()
      : previous(platform::SetMessageBoxHandler([this](const std::string& text, unsigned boxFlags) {
          texts.push_back(text);
          flags.push_back(boxFlags);
          // Answers as if OK had been pressed, so the code under test continues without waiting.
          return platform::IDOK;
        })) {}
  // The installed handler holds a pointer to this object, so it has to be replaced before the
  // vectors go away.
  ~MessageBoxRecorder() { platform::SetMessageBoxHandler(previous); }
  std::vector<std::string> texts;
  std::vector<unsigned> flags;
  // Declared last on purpose: members are initialised in this order, so both vectors exist before
  // the handler that fills them is installed.
  platform::MessageBoxHandler previous;
};

std::vector<std::string> Entries(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename());
  // A directory iterator gives no fixed order, and the callers compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(RefFileReaderTest, ReadsTheFirstLineOfEveryShape) {
  const std::string hugeLine(300'000, 'x');
  struct Case {
    const char* name;
    std::string bytes;
    std::string expected;
  };
  // The line ends at the first CR, LF or NUL, whichever comes first, and blanks and bytes above
  // 0x7f are kept. The NUL row passes its length of 8 because a string built from the bare literal
  // would stop at the NUL and lose the rest.
  const std::vector<Case> cases = {
      {"no line end", R"(\\SRV\SHARE)", R"(\\SRV\SHARE)"},
      {"CR LF and a second line", "\\\\SRV\\SHARE\r\n\\\\OTHER\\X", R"(\\SRV\SHARE)"},
      {"CR without LF", "ab\rcd", "ab"},
      {"cut at the first of two CRs", "ab\rcd\ref\n", "ab"},
      {"NUL", std::string("ab\0cd\nef", 8), "ab"},
      {"starts with LF", "\nab", ""},
      {"empty", "", ""},
      {"blanks stay", "  \\\\SRV\\S  \n", "  \\\\SRV\\S  "},
      {"binary", "\xff\xfe\x01\x80\x7f\n\x02", "\xff\xfe\x01\x80\x7f"},
      {"huge single line", hugeLine, hugeLine},
      {"huge rest after the line", "ab\n" + hugeLine, "ab"},
  };
  for (const Case& row : cases) {
    TempDir home;
    home.Write("root.ref", row.bytes);
    AppFixture fixture;
    fixture.app.m_strRefFile = home / "root.ref";
    // The old text must be replaced even when the file is empty. An empty file still counts as
    // read and returns 1.
    std::string line = "stale";
    EXPECT_EQ(fixture.app.ReadFirstLine(fixture.app.m_strRefFile, line), 1) << row.name;
    EXPECT_EQ(line, row.expected) << row.name;
    EXPECT_EQ(fixture.app.ReadRefFile(), row.expected) << row.name;
  }
}

TEST(RefFileReaderTest, FilesThatCannotBeReadGiveNoLocation) {
  TempDir home;
  home.MakeDirectory("directory.ref");
  home.Write("unreadable.ref", R"(\\SRV\SHARE)");
  // Mode 0 leaves the file in place but unreadable, a different case from a missing one.
  ASSERT_EQ(::chmod((home / "unreadable.ref").c_str(), 0), 0);
  ASSERT_EQ(::mkfifo((home / "fifo.ref").c_str(), 0600), 0);
  // Permission bits do not hold back a root process, so the unreadable row depends on this scope.
  // It starts only after the files have been set up.
  FilePermissionScope asUser;
  AppFixture fixture;
  struct Case {
    const char* name;
    std::string path;
    int expected;
  };
  // The FIFO returns 1 and the others 0, yet ReadRefFile gives an empty location for all of them.
  // A caller of ReadRefFile therefore cannot tell an unreadable file from an empty one.
  const std::vector<Case> cases = {
      {"missing", home / "missing.ref", 0},
      {"empty path", "", 0},
      {"a directory", home / "directory.ref", 0},
      {"unreadable", home / "unreadable.ref", 0},
      // A FIFO with no writer reads as an empty file instead of blocking start-up.
      {"a FIFO", home / "fifo.ref", 1},
  };
  for (const Case& row : cases) {
    std::string line;
    EXPECT_EQ(fixture.app.ReadFirstLine(row.path, line), row.expected) << row.name;
    EXPECT_EQ(line, "") << row.name;
    fixture.app.m_strRefFile = row.path;
    EXPECT_EQ(fixture.app.ReadRefFile(), "") << row.name;
  }
}

// A file's failure is told by the cause its code has, the code coming from the one errno table:
// a change there must not turn "is in use by another program" into "an unexpected error".
TEST(FileErrorTest, EachFailureOfAHostFileKeepsItsCause) {
  struct Case {
    int error;
    platform::FileCause cause;
  };
  using platform::FileCause;
  const Case cases[] = {
      {0, FileCause::None},
      {ENOENT, FileCause::FileNotFound},
      {ENOTDIR, FileCause::BadPath},         {ENAMETOOLONG, FileCause::BadPath},
      {ELOOP, FileCause::BadPath},           {EINVAL, FileCause::BadPath},
      {EMFILE, FileCause::TooManyOpenFiles}, {ENFILE, FileCause::TooManyOpenFiles},
      {EACCES, FileCause::AccessDenied},     {EPERM, FileCause::AccessDenied},
      {EROFS, FileCause::AccessDenied},      {EISDIR, FileCause::AccessDenied},
      {EEXIST, FileCause::AccessDenied},     {EBUSY, FileCause::SharingViolation},
      {ETXTBSY, FileCause::SharingViolation}, {EWOULDBLOCK, FileCause::LockViolation},
      {EDEADLK, FileCause::LockViolation},   {ENOLCK, FileCause::LockViolation},
      {ENOSPC, FileCause::DiskFull},         {EDQUOT, FileCause::DiskFull},
      {EFBIG, FileCause::DiskFull},          {EIO, FileCause::HardIO},
      {EPROTO, FileCause::Generic},          {ENXIO, FileCause::Generic},
      {ENOMEM, FileCause::Generic},          {ETIMEDOUT, FileCause::Generic},
  };
  for (const Case& row : cases)
    EXPECT_EQ(platform::FileError::FromErrno(row.error, "/x").cause, row.cause) << row.error;
}

TEST(FileErrorTest, DescriptionsAreOneSentenceNamingTheFile) {
  // The list ends with 0, which is no error at all, and even that must give a full sentence with
  // the file's name.
  const std::vector<int> causes = {EACCES,      ENOENT, ENOTDIR, EMFILE, EBUSY,
                                   EWOULDBLOCK, ENOSPC, EIO,     EPROTO, 0};
  for (const int code : causes) {
    const platform::FileError error = platform::FileError::FromErrno(code, "/home/u/root.ref");
    const std::string text = error.Describe();
    EXPECT_NE(text.find("/home/u/root.ref"), std::string::npos) << text;
    EXPECT_EQ(text.back(), '.') << text;
    EXPECT_EQ(error.osError, code);
  }
  EXPECT_EQ(platform::FileError::FromErrno(EACCES, "/x").Describe(), "Access to /x was denied.");
  // An empty path gets words of its own, so the sentence does not have a gap where the name
  // belongs.
  EXPECT_EQ(platform::FileError::FromErrno(ENOENT, "").Describe(), "An unnamed file does not exist.");

  // The path has 3016 bytes, far more than the 1023 allowed for the text. The last directory holds
  // two-byte UTF-8 letters, so a cut inside one of them would show.
  const std::string longPath = "/" + std::string(3000, 'd') + "/\xc3\xa9t\xc3\xa9/root.ref";
  for (const int code : causes) {
    const std::string text = platform::FileError::FromErrno(code, longPath).Describe();
    // The shortening has to come out of the long middle: the text stays within the bound, the end
    // of the path survives whole, and "..." marks the gap.
    EXPECT_LE(text.size(), 1023u);
    EXPECT_NE(text.find("/\xc3\xa9t\xc3\xa9/root.ref"), std::string::npos) << "the file's own name is kept";
    EXPECT_NE(text.find("..."), std::string::npos);
  }
}

class RefFileWriterTest : public ::testing::Test {
 protected:
  // The error log is written relative to the current directory, so the process is moved into a
  // directory of its own before anything is logged.
  RefFileWriterTest() : inCurrent_(current.Path()) {
    home.MakeDirectory("Suite/Client");
    homeDir = home / "Suite/Client";
    fixture.app.m_strHomeDir = homeDir;
    fixture.app.m_strRefFile = homeDir + "/root.ref";
    // Logging is on by default for these tests, since most of them compare the log;
    // WithoutLoggingTheMessageBoxStillShows turns it off again.
    fixture.app.m_bLogging = 1;
  }
  std::string ErrorLog() const { return current.Read(kErrorLogName); }
  std::string RefFile() const { return home.Read("Suite/Client/root.ref"); }

  TempDir current;
  TempDir home;
  std::string homeDir;
  AppFixture fixture;
  MessageBoxRecorder boxes;

 private:
  // Declared last so that it is set up after the directory exists and undone first, which takes
  // the process out of that directory before it is removed.
  CurrentDirectoryScope inCurrent_;
};

TEST_F(RefFileWriterTest, WritesTheLocationWithTheSubDirectoryAndReadsItBack) {
  fixture.app.m_strSubDir = "sub";
  fixture.app.SetAcceptedLocation(R"(\\SRV\SHARE)");
  EXPECT_EQ(fixture.app.WriteRefFile(), 1);
  EXPECT_EQ(RefFile(), R"(\\SRV\SHARE\sub)");
  // 2 + 3 + 1 + 5 + 1 + 3 = 15 characters: the file holds the location alone, without a line end.
  EXPECT_EQ(RefFile().size(), 15u);
  EXPECT_EQ(fixture.app.ReadRefFile(), R"(\\SRV\SHARE\sub)");
  EXPECT_EQ(ErrorLog(), "Writing file: " + fixture.app.m_strRefFile + "\nFile closed\n");
  EXPECT_TRUE(boxes.texts.empty());
  EXPECT_EQ(Entries(homeDir), std::vector<std::string>{"root.ref"});  // no temporary file left
}

TEST_F(RefFileWriterTest, ReplacesALongerFileEntirelyAndKeepsItsMode) {
  home.Write("Suite/Client/root.ref", std::string(5000, 'o') + "\nold second line\n");
  ASSERT_EQ(::chmod(fixture.app.m_strRefFile.c_str(), 0640), 0);
  struct stat old {};
  ASSERT_EQ(::stat(fixture.app.m_strRefFile.c_str(), &old), 0);
  const ino_t before = old.st_ino;
  fixture.app.SetAcceptedLocation(R"(\\NEW\S)");
  EXPECT_EQ(fixture.app.WriteRefFile(), 1);
  EXPECT_EQ(RefFile(), R"(\\NEW\S)");
  struct stat status {};
  ASSERT_EQ(::stat(fixture.app.m_strRefFile.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  EXPECT_NE(status.st_ino, before) << "where the directory allows, the file is replaced whole";
}

// Where a replacement cannot be made (the directory refuses a new file) or would not keep the
// file's owner (someone else's file in a directory that all may write, sticky or not), the file
// is written in place, as writing it by its name would: the same file, its owner and mode kept,
// no bytes of the old text left, and nothing left beside it.
TEST_F(RefFileWriterTest, WritesInPlaceWhereAReplacementCannotBeMadeOrWouldChangeTheOwner) {
  constexpr uid_t kOtherUser = 4242;
  struct Case {
    const char* name;
    mode_t directoryMode;
    bool someoneElses;
    bool throughALink;
  };
  const std::vector<Case> cases = {
      {"a read-only home directory", 0555, false, false},
      {"someone else's file in a directory all may write", 0777, true, false},
      {"someone else's file in a sticky directory all may write", 01777, true, false},
      {"a link to a file in a read-only directory", 0555, false, true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    fs::remove_all(homeDir);
    fs::remove_all(home / "elsewhere");
    home.MakeDirectory("Suite/Client");
    home.MakeDirectory("elsewhere");
    const std::string directory = row.throughALink ? home / "elsewhere" : homeDir;
    const std::string file = row.throughALink ? directory + "/real.ref" : fixture.app.m_strRefFile;
    home.Write(row.throughALink ? "elsewhere/real.ref" : "Suite/Client/root.ref",
               R"(\\OLD\A_LONGER_SHARE_NAME)");
    if (row.throughALink) {
      ASSERT_EQ(::symlink(file.c_str(), fixture.app.m_strRefFile.c_str()), 0);
    }
    ASSERT_EQ(::chmod(file.c_str(), row.someoneElses ? 0666 : 0644), 0);
    if (row.someoneElses) {
      ASSERT_EQ(::chown(file.c_str(), kOtherUser, kOtherUser), 0);
    }
    ASSERT_EQ(::chmod(directory.c_str(), row.directoryMode), 0);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    const std::vector<std::string> entries = Entries(directory);
    fs::remove(current / kErrorLogName);
    {
      FilePermissionScope asUser;
      if (row.directoryMode == 0555) {
        ASSERT_TRUE(CannotCreateIn(directory));
      }
      fixture.app.SetAcceptedLocation(R"(\\NEW\S)");
      EXPECT_EQ(fixture.app.WriteRefFile(), 1);
    }
    ::chmod(directory.c_str(), 0755);
    EXPECT_EQ(fixture.app.ReadRefFile(), R"(\\NEW\S)");
    EXPECT_EQ(home.Read(row.throughALink ? "elsewhere/real.ref" : "Suite/Client/root.ref"), R"(\\NEW\S)");
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, written in place";
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(Entries(directory), entries);
    EXPECT_EQ(ErrorLog(), "Writing file: " + fixture.app.m_strRefFile + "\nFile closed\n");
    EXPECT_TRUE(boxes.texts.empty());
  }
}

// A link whose target's directory refuses the new file: the log and the box name the file that
// could not be written and its directory, not the home directory.
TEST_F(RefFileWriterTest, ALinkIntoADirectoryThatRefusesTheFileNamesTheFileThatFailed) {
  home.MakeDirectory("elsewhere");
  const std::string directory = home / "elsewhere";
  const std::string target = directory + "/real.ref";
  ASSERT_EQ(::symlink(target.c_str(), fixture.app.m_strRefFile.c_str()), 0);
  ASSERT_EQ(::chmod(directory.c_str(), 0555), 0);
  {
    FilePermissionScope asUser;
    ASSERT_TRUE(CannotCreateIn(directory));
    fixture.app.SetAcceptedLocation(R"(\\SRV\S)");
    EXPECT_EQ(fixture.app.WriteRefFile(), 0);
  }
  ::chmod(directory.c_str(), 0755);
  const std::string& path = fixture.app.m_strRefFile;
  EXPECT_EQ(ErrorLog(), "Writing file: " + path + "\nERROR: Access to " + target +
                            " was denied., while opening file: " + path + "\n");
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], "Unable to write root.ref file. Check the permissions on the directory: " +
                                directory + " (root.ref leads to " + target + ")");
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(RefFileWriterTest, WritesThroughASymbolicLink) {
  home.Write("elsewhere/real.ref", "old");
  ASSERT_EQ(::symlink((home / "elsewhere/real.ref").c_str(), fixture.app.m_strRefFile.c_str()), 0);
  fixture.app.SetAcceptedLocation(R"(\\SRV\S)");
  EXPECT_EQ(fixture.app.WriteRefFile(), 1);
  // Replacing the path itself would have put a plain file where the link was and left the target
  // with its old text.
  EXPECT_TRUE(fs::is_symlink(fixture.app.m_strRefFile));
  EXPECT_EQ(home.Read("elsewhere/real.ref"), R"(\\SRV\S)");
}

// A link whose target is missing (a relative one, through a second link) is written through as
// opening it would: the target is created and the links stay.
TEST_F(RefFileWriterTest, WritesThroughADanglingSymbolicLink) {
  home.MakeDirectory("elsewhere");
  // A relative target counts from the directory of the link, not from the current one: two levels
  // up from Suite/Client is the home directory. The second link's target is likewise looked up in
  // elsewhere.
  ASSERT_EQ(::symlink("../../elsewhere/hop.ref", fixture.app.m_strRefFile.c_str()), 0);
  ASSERT_EQ(::symlink("real.ref", (home / "elsewhere/hop.ref").c_str()), 0);
  fixture.app.SetAcceptedLocation(R"(\SRV\S)");
  EXPECT_EQ(fixture.app.WriteRefFile(), 1);
  EXPECT_TRUE(fs::is_symlink(fixture.app.m_strRefFile));
  EXPECT_TRUE(fs::is_symlink(home / "elsewhere/hop.ref"));
  EXPECT_EQ(home.Read("elsewhere/real.ref"), R"(\SRV\S)");
  EXPECT_EQ(fixture.app.ReadRefFile(), R"(\SRV\S)");
  // No temporary file may stay behind in the target's directory either.
  EXPECT_EQ(Entries(home / "elsewhere"), (std::vector<std::string>{"hop.ref", "real.ref"}));
}

TEST_F(RefFileWriterTest, NothingAcceptedWritesNothing) {
  home.Write("Suite/Client/root.ref", "keep");
  // Having no accepted location is not a failure: the call returns 1 before it touches the file or
  // the log.
  EXPECT_EQ(fixture.app.WriteRefFile(), 1);
  EXPECT_EQ(RefFile(), "keep");
  EXPECT_FALSE(current.Exists(kErrorLogName));
  // Called directly with empty text, the lower function does return 0. It has logged the start by
  // then, but the old content stays.
  EXPECT_EQ(fixture.app.WriteTextFile(fixture.app.m_strRefFile, ""), 0);
  EXPECT_EQ(RefFile(), "keep");
  EXPECT_EQ(ErrorLog(), "Writing file: " + fixture.app.m_strRefFile + "\n");
}

TEST_F(RefFileWriterTest, OpenFailuresLogNameTheFileAndKeepTheOldContent) {
  struct Case {
    const char* name;
    bool readOnlyDirectory;
    bool readOnlyFile;
    bool directoryInItsPlace;
    bool existing;
  };
  const std::vector<Case> cases = {
      {"read-only home directory without root.ref", true, false, false, false},
      {"read-only root.ref", false, true, false, true},
      {"read-only root.ref in a read-only home directory", true, true, false, true},
      {"a directory named root.ref", false, false, true, false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    fs::remove_all(homeDir);
    home.MakeDirectory("Suite/Client");
    if (row.directoryInItsPlace) {
      home.MakeDirectory("Suite/Client/root.ref");
    } else if (row.existing) {
      home.Write("Suite/Client/root.ref", R"(\\OLD\SHARE)");
    }
    if (row.readOnlyFile) {
      ASSERT_EQ(::chmod(fixture.app.m_strRefFile.c_str(), 0444), 0);
    }
    if (row.readOnlyDirectory) {
      ASSERT_EQ(::chmod(homeDir.c_str(), 0555), 0);
    }
    fs::remove(current / kErrorLogName);
    boxes.texts.clear();
    boxes.flags.clear();
    {
      FilePermissionScope asUser;
      if (row.readOnlyDirectory) {
        ASSERT_TRUE(CannotCreateIn(homeDir));
      }
      fixture.app.SetAcceptedLocation(R"(\\SRV\SHARE)");
      EXPECT_EQ(fixture.app.WriteRefFile(), 0);
    }
    const std::string& path = fixture.app.m_strRefFile;
    EXPECT_EQ(ErrorLog(), "Writing file: " + path + "\nERROR: Access to " + path +
                              " was denied., while opening file: " + path + "\n");
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0],
              "Unable to write root.ref file. Check the permissions on the directory: " + homeDir);
    EXPECT_EQ(boxes.flags[0], platform::MB_OK | platform::MB_ICONWARNING);
    if (row.existing) {
      EXPECT_EQ(RefFile(), R"(\\OLD\SHARE)");
    }
    EXPECT_EQ(Entries(homeDir), row.existing || row.directoryInItsPlace
                                    ? std::vector<std::string>{"root.ref"}
                                    : std::vector<std::string>{});
    ::chmod(homeDir.c_str(), 0755);
  }
}

TEST_F(RefFileWriterTest, AFailedWriteLeavesTheOldFileAndContinuesTheLogLine) {
  home.Write("Suite/Client/root.ref", R"(\\OLD\SHARE)");
  // The host refuses to grow any file beyond the limit: the replacement's one large write fails
  // while the short log lines still fit.
  constexpr rlim_t kLimit = 64 * 1024;
  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  // Going over the file size limit raises SIGXFSZ, which ends the process by default. Once it is
  // ignored, the write returns an error instead, and that is the path under test.
  const auto previousSignal = ::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = previous;
  // Only the soft limit is lowered. An ordinary process could not raise a lowered hard limit
  // again.
  limited.rlim_cur = kLimit;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  // 6 + 2 * 65536 = 131078 bytes, about twice the limit, so the write cannot complete.
  const std::string text = R"(\\SRV\)" + std::string(2 * kLimit, 'S');
  // The result is kept for later, so that the limit and the signal are put back before any check
  // runs.
  const int result = fixture.app.WriteTextFile(fixture.app.m_strRefFile, text);
  ::setrlimit(RLIMIT_FSIZE, &previous);
  ::signal(SIGXFSZ, previousSignal);

  EXPECT_EQ(result, 0);
  EXPECT_EQ(RefFile(), R"(\\OLD\SHARE)");
  EXPECT_EQ(Entries(homeDir), std::vector<std::string>{"root.ref"});
  // The failure message has no line end, so whatever is logged next continues the same line. The
  // extra entry makes that visible as "filenext".
  AppendErrorLog(1, "next\n");
  EXPECT_EQ(ErrorLog(),
            "Writing file: " + fixture.app.m_strRefFile + "\nEXCEPTION: while writing or closing filenext\n");
}

TEST_F(RefFileWriterTest, WithoutLoggingTheMessageBoxStillShows) {
  fixture.app.m_bLogging = 0;
  ASSERT_EQ(::chmod(homeDir.c_str(), 0555), 0);
  {
    FilePermissionScope asUser;
    ASSERT_TRUE(CannotCreateIn(homeDir));
    fixture.app.SetAcceptedLocation(R"(\\SRV\SHARE)");
    EXPECT_EQ(fixture.app.WriteRefFile(), 0);
  }
  // The log switch governs the file alone; the user is still told once that the write failed.
  EXPECT_EQ(boxes.texts.size(), 1u);
  EXPECT_FALSE(current.Exists(kErrorLogName));
  EXPECT_FALSE(home.Exists("Suite/Client/root.ref"));
}

}  // namespace
