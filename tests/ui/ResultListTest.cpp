// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/framework/ResultList.h"

namespace {

// The sorted list's alphabetical order: case does not count in any script, and entries that
// compare equal stay in the order they came. A fold of ASCII alone would put the accented
// capitals (UTF-8 0xC3 0x80-0x9E) before every accented small letter.
TEST(ResultListTest, SortedListOrdersAlphabeticallyWithoutCase) {
  struct Case {
    const char* name;
    std::vector<std::string> added;
    std::vector<std::string> listed;
  };
  const Case cases[] = {
      {"ASCII letters",
       {"\\\\delta\\X", "\\\\Alpha\\X", "\\\\charlie\\X", "\\\\Bravo\\X"},
       {"\\\\Alpha\\X", "\\\\Bravo\\X", "\\\\charlie\\X", "\\\\delta\\X"}},
      {"accented letters",
       {"\\\\\xC3\x89TOILE\\X", "\\\\\xC3\xA9" "cole\\X", "\\\\\xC3\x96L\\X", "\\\\\xC3\xB6" "de\\X"},
       {"\\\\\xC3\xA9" "cole\\X", "\\\\\xC3\x89TOILE\\X", "\\\\\xC3\xB6" "de\\X", "\\\\\xC3\x96L\\X"}},
      {"equal without case keep their order",
       {"\\\\b\\X", "\\\\A\\X", "\\\\B\\X", "\\\\a\\X"},
       {"\\\\A\\X", "\\\\a\\X", "\\\\b\\X", "\\\\B\\X"}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    ResultList list(nullptr, ResultList::Order::Sorted);
    for (const std::string& text : row.added) list.AddString(text);
    std::vector<std::string> listed;
    for (int index = 0; index < list.GetCount(); ++index) listed.push_back(list.GetText(index));
    EXPECT_EQ(listed, row.listed);
  }
}

}  // namespace
