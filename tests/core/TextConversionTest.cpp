// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "base/TextConversion.h"

namespace {

TEST(TextConversionTest, NarrowToWide) {
  struct Case {
    const char* name;
    std::string narrow;
    std::u16string wide;
  };
  const std::vector<Case> cases = {
      {"ASCII", R"(\\SRV\SHARE)", u"\\\\SRV\\SHARE"},
      {"two-byte", "d\xc3\xa9p\xc3\xb4t", u"d\u00e9p\u00f4t"},
      {"three-byte", "\xe2\x82\xac", u"\u20ac"},
      {"four-byte becomes a pair", "\xf0\x9f\x98\x80", u"\U0001F600"},
      {"stray continuation byte", "a\x80z", u"a\uFFFDz"},
      {"truncated sequence is one replacement", "a\xe2\x82z", u"a\uFFFDz"},
      {"truncated at the end", "a\xe2\x82", u"a\uFFFD"},
      {"overlong form", "\xc0\xaf", u"\uFFFD\uFFFD"},
      {"three-byte overlong slash", "\xe0\x80\xaf", u"\uFFFD\uFFFD\uFFFD"},
      {"three-byte overlong backslash", "\xe0\x81\x9c", u"\uFFFD\uFFFD\uFFFD"},
      {"last overlong three-byte form", "\xe0\x9f\xbf", u"\uFFFD\uFFFD\uFFFD"},
      {"first three-byte form", "\xe0\xa0\x80", u"\u0800"},
      {"encoded surrogate", "\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"Latin-1 byte", "caf\xe9!", u"caf\uFFFD!"},
      {"empty", "", u""},
  };
  for (const Case& row : cases) EXPECT_EQ(platform::WideFromNarrow(row.narrow), row.wide) << row.name;
}

TEST(TextConversionTest, WideToNarrow) {
  struct Case {
    const char* name;
    std::u16string wide;
    std::string narrow;
  };
  const std::vector<Case> cases = {
      {"ASCII", u"Quenlit$", "Quenlit$"},
      {"BMP", u"d\u00e9p\u00f4t\u20ac", "d\xc3\xa9p\xc3\xb4t\xe2\x82\xac"},
      {"pair", u"\U0001F600", "\xf0\x9f\x98\x80"},
      {"last two-byte form", u"\u07ff", "\xdf\xbf"},
      {"first three-byte form", u"\u0800", "\xe0\xa0\x80"},
      {"last three-byte form", u"\uffff", "\xef\xbf\xbf"},
      {"first four-byte form", u"\U00010000", "\xf0\x90\x80\x80"},
      {"lone high surrogate", std::u16string{u'a', char16_t(0xD800), u'b'}, "a?b"},
      {"lone low surrogate", std::u16string{char16_t(0xDC00), u'b'}, "?b"},
      {"high surrogate at the end", std::u16string{u'a', char16_t(0xDBFF)}, "a?"},
      {"two highs then a low", std::u16string{char16_t(0xD800), char16_t(0xD83D), char16_t(0xDE00)},
       "?\xf0\x9f\x98\x80"},
  };
  for (const Case& row : cases) EXPECT_EQ(platform::NarrowFromWide(row.wide), row.narrow) << row.name;
  for (const std::string boundary : {"\xdf\xbf", "\xe0\xa0\x80", "\xef\xbf\xbf", "\xf0\x90\x80\x80"})
    EXPECT_EQ(platform::NarrowFromWide(platform::WideFromNarrow(boundary)), boundary);
  const std::string text = "\\\\SRV\\d\xc3\xa9p\xc3\xb4t \xf0\x9f\x98\x80";
  EXPECT_EQ(platform::NarrowFromWide(platform::WideFromNarrow(text)), text);
}

}  // namespace
