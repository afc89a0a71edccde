// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Errors.h"
#include "platform/UncPath.h"

// The one reading of UNC paths that both network backends, the file lookup, the search and the
// browser share.
namespace {

using platform::ERROR_BAD_NET_NAME;
using platform::ERROR_BAD_NETPATH;
using platform::ERROR_FILE_NOT_FOUND;
using platform::ERROR_INVALID_NAME;
using platform::ERROR_SUCCESS;

TEST(UncPath, ReadsServerShareAndTheComponentsBelow) {
  struct Case {
    const char* name;
    std::string text;
    uint32_t parsed;  // what ParseUncPath answers
    uint32_t lookup;  // what a file lookup fails with before any server is asked
    std::string server;
    std::string share;
    std::vector<std::string> below;
    bool endsInSeparator;
  };
  const Case cases[] = {
      {"plain", R"(\\S\SH\a\b)", ERROR_SUCCESS, ERROR_SUCCESS, "S", "SH", {"a", "b"}, false},
      {"forward slashes separate", R"(\\S/SH/a/b)", ERROR_SUCCESS, ERROR_SUCCESS, "S", "SH", {"a", "b"}, false},
      {"mixed separators", R"(\\S\SH/a\b)", ERROR_SUCCESS, ERROR_SUCCESS, "S", "SH", {"a", "b"}, false},
      {"repeated separators below the share collapse", R"(\\S\SH\\a/\/b)", ERROR_SUCCESS, ERROR_SUCCESS,
       "S", "SH", {"a", "b"}, false},
      {"wildcards are names", R"(\\S\SH\a\*.v?r)", ERROR_SUCCESS, ERROR_SUCCESS, "S", "SH", {"a", "*.v?r"}, false},
      {"blanks, dots and bytes above ASCII", "\\\\S\\my share\\.hidden\\\xC3\xA9t\xC3\xA9", ERROR_SUCCESS,
       ERROR_SUCCESS, "S", "my share", {".hidden", "\xC3\xA9t\xC3\xA9"}, false},
      {"a server and a share named dot-dot are names", R"(\\..\..\x)", ERROR_SUCCESS, ERROR_SUCCESS, "..",
       "..", {"x"}, false},
      {"a server alone", R"(\\S)", ERROR_SUCCESS, ERROR_BAD_NETPATH, "S", "", {}, false},
      {"a server and a separator", R"(\\S\)", ERROR_SUCCESS, ERROR_BAD_NETPATH, "S", "", {}, true},
      {"a share alone", R"(\\S\SH)", ERROR_SUCCESS, ERROR_BAD_NETPATH, "S", "SH", {}, false},
      {"a share and a separator", R"(\\S\SH/)", ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, "S", "SH", {}, true},
      {"a trailing separator", R"(\\S\SH\a\\)", ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, "S", "SH", {"a"}, true},
      {"dot-dot below the share", R"(\\S\SH\a\..\b)", ERROR_SUCCESS, ERROR_SUCCESS, "S", "SH", {"b"}, false},
      {"dot-dot two deep", R"(\\S\SH\a\b\c\..\..\d)", ERROR_SUCCESS, ERROR_SUCCESS, "S", "SH", {"a", "d"},
       false},
      {"dot-dot at the share stays at the share", R"(\\S\SH\..\..\a\..\..\x)", ERROR_SUCCESS, ERROR_SUCCESS,
       "S", "SH", {"x"}, false},
      {"dot components go", R"(\\S\SH\.\a/./b\.)", ERROR_SUCCESS, ERROR_SUCCESS, "S", "SH", {"a", "b"}, false},
      {"dot-dot back to the share alone", R"(\\S\SH\a/..)", ERROR_SUCCESS, ERROR_BAD_NETPATH, "S", "SH", {},
       false},
      {"a dot alone below the share", R"(\\S\SH\.)", ERROR_SUCCESS, ERROR_BAD_NETPATH, "S", "SH", {}, false},
      {"dot-dot and a trailing separator", R"(\\S\SH\a\..\)", ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, "S", "SH",
       {}, true},
      {"a trailing separator after a dot", R"(\\S\SH\a\.\)", ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, "S", "SH",
       {"a"}, true},
      {"an empty share name", R"(\\S\\SH\x)", ERROR_BAD_NET_NAME, ERROR_BAD_NET_NAME, "", "", {}, false},
      {"an empty share name before a slash", R"(\\S\/SH)", ERROR_BAD_NET_NAME, ERROR_BAD_NET_NAME, "", "", {},
       false},
      {"an empty server name", R"(\\\S\SH\x)", ERROR_BAD_NETPATH, ERROR_BAD_NETPATH, "", "", {}, false},
      {"nothing after the backslashes", R"(\\)", ERROR_BAD_NETPATH, ERROR_BAD_NETPATH, "", "", {}, false},
      {"a host path", "/srv/share/x", ERROR_BAD_NETPATH, ERROR_BAD_NETPATH, "", "", {}, false},
      {"forward slashes in front", "//S/SH/x", ERROR_BAD_NETPATH, ERROR_BAD_NETPATH, "", "", {}, false},
      {"one backslash in front", R"(\S\SH\x)", ERROR_BAD_NETPATH, ERROR_BAD_NETPATH, "", "", {}, false},
      {"a NUL byte below the share", std::string("\\\\S\\SH\\a\0b", 10), ERROR_INVALID_NAME,
       ERROR_INVALID_NAME, "", "", {}, false},
      {"a NUL byte in the server name", std::string("\\\\S\0T\\SH\\a", 10), ERROR_INVALID_NAME,
       ERROR_INVALID_NAME, "", "", {}, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    platform::UncPath path;
    path.server = "left over";
    EXPECT_EQ(platform::ParseUncPath(test.text, path), test.parsed);
    EXPECT_EQ(path.server, test.server);
    EXPECT_EQ(path.share, test.share);
    EXPECT_EQ(path.below, test.below);
    EXPECT_EQ(path.endsInSeparator, test.endsInSeparator);
    EXPECT_EQ(platform::ParseLookupPath(test.text, path), test.lookup);
  }
}

TEST(UncPath, ComponentsHoldNoSeparator) {
  EXPECT_TRUE(platform::IsUncComponent("Quenlit$"));
  EXPECT_TRUE(platform::IsUncComponent("a b.c"));
  for (const std::string& name : {std::string(), std::string("back\\slash"), std::string("for/ward"),
                                 std::string("nul\0byte", 8)})
    EXPECT_FALSE(platform::IsUncComponent(name)) << name;
}

}  // namespace
