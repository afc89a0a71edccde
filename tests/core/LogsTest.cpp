// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "app/Logs.h"
#include "host/File.h"
#include "support/FilePermissions.h"
#include "support/TempDir.h"

namespace {

class LogsTest : public ::testing::Test {
 protected:
  LogsTest() : inCurrent_(current.Path()) {}
  TempDir current;

 private:
  CurrentDirectoryScope inCurrent_;
};

// The one rule for names in logs and widgets: what could end or start a line, reorder the text
// after it or pass for another name is written byte by byte as \xNN; the rest stays.
TEST(EscapeTextTest, EscapesControlsBidirectionalControlsAndIllFormedBytesOnly) {
  struct Row {
    const char* name;
    std::string text;
    std::string asName;     // a name from outside: every control escaped
    std::string asProgram;  // the program's own text: control bytes kept
  };
  const Row rows[] = {
      {"plain ASCII and a UNC path", "\\\\SRV\\Share", "\\\\SRV\\Share", "\\\\SRV\\Share"},
      {"well-formed non-ASCII", "B\xc3\xbchne \xe6\x97\xa5", "B\xc3\xbchne \xe6\x97\xa5", "B\xc3\xbchne \xe6\x97\xa5"},
      {"control bytes", "a\nb\x1b[2J\x7f", "a\\x0ab\\x1b[2J\\x7f", "a\nb\x1b[2J\x7f"},
      {"a right-to-left override", "\\\\EVIL4\\\xe2\x80\xaetxt.exe", "\\\\EVIL4\\\\xe2\\x80\\xaetxt.exe",
       "\\\\EVIL4\\\\xe2\\x80\\xaetxt.exe"},
      {"the first embedding control", "\xe2\x80\xaa", "\\xe2\\x80\\xaa", "\\xe2\\x80\\xaa"},
      {"the isolates, first and last", "\xe2\x81\xa6x\xe2\x81\xa9", "\\xe2\\x81\\xa6x\\xe2\\x81\\xa9",
       "\\xe2\\x81\\xa6x\\xe2\\x81\\xa9"},
      {"neighbours of the ranges stay", "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
       "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa", "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},
      {"a Latin-1 byte", "D\xe4T", "D\\xe4T", "D\\xe4T"},
      {"an overlong slash", "a\xc0\xaf" "b", "a\\xc0\\xafb", "a\\xc0\\xafb"},
      {"an encoded surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80", "\\xed\\xa0\\x80"},
      {"a sequence cut short at the end", "ok\xe2\x80", "ok\\xe2\\x80", "ok\\xe2\\x80"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(EscapeControlBytes(row.text), row.asName);
    EXPECT_EQ(EscapeText(row.text, ControlBytes::Escaped), row.asName);
    EXPECT_EQ(EscapeText(row.text, ControlBytes::Kept), row.asProgram);
  }
  EXPECT_EQ(EscapeLine("\\\\EVIL\\\xe2\x80\xae\n"), "\\\\EVIL\\\\xe2\\x80\\xae\n");
  EXPECT_EQ(EscapeLine("two\nlines"), "two\\x0alines");
  EXPECT_EQ(EscapeLine(""), "");
}

TEST_F(LogsTest, OffOrEmptyTouchesNothing) {
  AppendErrorLog(0, "text\n");
  AppendErrorLog(1, "");
  AppendLogFile(kServersLogName, 0, "text\n");
  AppendLogFile(kServersLogName, 1, "");
  EXPECT_FALSE(current.Exists(kErrorLogName));
  EXPECT_FALSE(current.Exists(kServersLogName));

  current.Write(kErrorLogName, "old");
  AppendErrorLog(0, "text\n");
  EXPECT_EQ(current.Read(kErrorLogName), "old");
}

TEST_F(LogsTest, AppendsTextsUnchangedAfterWhatIsThere) {
  current.Write(kErrorLogName, "no line end");
  AppendErrorLog(1, " continues");
  AppendErrorLog(1, std::string("\0binary\n", 8));
  EXPECT_EQ(current.Read(kErrorLogName), std::string("no line end continues\0binary\n", 29));

  AppendLogFile(kServersLogName, 1, "first\n");
  AppendLogFile(kServersLogName, 1, "second\n");
  EXPECT_EQ(current.Read(kServersLogName), "first\nsecond\n");
}

TEST_F(LogsTest, ReadOnlyCurrentDirectoryIsSilent) {
  ASSERT_EQ(::chmod(current.Path().c_str(), 0555), 0);
  {
    FilePermissionScope asUser;
    ASSERT_TRUE(CannotCreateIn(current.Path()));
    AppendErrorLog(1, "dropped\n");
    AppendLogFile(kServersLogName, 1, "dropped\n");
  }
  EXPECT_FALSE(current.Exists(kErrorLogName));
  EXPECT_FALSE(current.Exists(kServersLogName));
}

TEST_F(LogsTest, ConcurrentAppendsAllLandWhole) {
  constexpr int kPerThread = 1500;
  // Texts of different lengths, so that a torn append would show as a broken line.
  auto text = [](int thread, int index) {
    return "thread " + std::to_string(thread) + " text " + std::to_string(index) + " " +
           std::string(static_cast<size_t>(index % 97), static_cast<char>('a' + thread)) + "\n";
  };
  std::atomic<int> ready{0};
  auto hammer = [&](int thread) {
    ready.fetch_add(1);
    while (ready.load() < 2) std::this_thread::yield();
    for (int index = 0; index < kPerThread; ++index) AppendErrorLog(1, text(thread, index));
  };
  std::thread first(hammer, 0);
  std::thread second(hammer, 1);
  first.join();
  second.join();

  std::multiset<std::string> expected;
  for (int thread = 0; thread < 2; ++thread)
    for (int index = 0; index < kPerThread; ++index) expected.insert(text(thread, index));
  std::multiset<std::string> found;
  const std::string content = current.Read(kErrorLogName);
  for (size_t start = 0; start < content.size();) {
    const size_t end = content.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    found.insert(content.substr(start, end - start + 1));
    start = end + 1;
  }
  EXPECT_EQ(found, expected);
}

// How many of this process's descriptors are open on path.
int DescriptorsOpenOn(const std::string& path) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ignored;
    if (std::filesystem::read_symlink(entry.path(), ignored) == path) ++count;
  }
  return count;
}

TEST_F(LogsTest, AnAppendWaitsForTheHolderInsteadOfDroppingItsText) {
  const std::string path = std::filesystem::canonical(current.Path()).string() + "/" + kErrorLogName;
  platform::File holder;
  ASSERT_TRUE(holder.Open(path, platform::File::Mode::AppendExclusive));
  std::atomic<bool> done{false};
  std::thread appender([&] {
    AppendErrorLog(1, "waited\n");
    done = true;
  });
  // The appender's own descriptor stays open while it waits for the lock; one that gave up at
  // once would be gone again before it could be seen several times in a row.
  int seenInARow = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (seenInARow < 3 && std::chrono::steady_clock::now() < deadline)
    seenInARow = DescriptorsOpenOn(path) >= 2 ? seenInARow + 1 : 0;
  EXPECT_EQ(seenInARow, 3) << "the appender never waited on the lock";
  EXPECT_FALSE(done.load());
  EXPECT_EQ(current.Read(kErrorLogName), "");
  ASSERT_TRUE(holder.Write("held\n", 5));
  ASSERT_TRUE(holder.Close());
  appender.join();
  EXPECT_EQ(current.Read(kErrorLogName), "held\nwaited\n");
}

}  // namespace
