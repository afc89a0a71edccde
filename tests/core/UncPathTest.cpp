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

// The server a share service or the tree is handed, narrow and wide alike.
TEST(UncPath, AServersNameNamesTheServerAlone) {
  struct Case {
    std::string name;
    std::string server;
  };
  const Case cases[] = {
      {"\\\\ALPHA", "ALPHA"},      {"ALPHA", "ALPHA"},
      {"\\\\ALPHA\\Share", ""},    {"\\\\ALPHA/Share", ""},
      {"\\\\ALPHA\\", ""},         {"\\\\ALPHA/", ""},
      {"\\ALPHA", ""},             {"\\\\", ""},
      {"", ""},                     {std::string("\\\\AL\0PHA", 8), ""},
      {"\\\\\\\\ALPHA", ""},
  };
  for (const Case& row : cases) {
    EXPECT_EQ(platform::ServerOfName(row.name), row.server) << row.name;
    std::u16string wide(row.name.begin(), row.name.end());
    EXPECT_EQ(platform::ServerOfName(std::u16string_view(wide)),
              std::u16string(row.server.begin(), row.server.end()))
        << row.name;
  }
}

// Locations as file managers write and copy them, read as the UNC paths they name.
TEST(UncPath, ReadsAddressesAsTheUncPathTheyName) {
  using platform::AddressReading;
  struct Case {
    const char* name;
    std::string text;
    AddressReading reading;
    std::string unc;
  };
  const Case cases[] = {
      {"a share", "smb://HOST/SHARE", AddressReading::Read, R"(\\HOST\SHARE)"},
      {"the form file managers copy, with its folder slash", "smb://FILES/Quenlit$/", AddressReading::Read,
       R"(\\FILES\Quenlit$)"},
      {"a path below the share", "smb://FILES/Data/Suite/x", AddressReading::Read, R"(\\FILES\Data\Suite\x)"},
      {"the scheme in capitals", "SMB://FILES/Data", AddressReading::Read, R"(\\FILES\Data)"},
      {"a server alone", "smb://FILES", AddressReading::Read, R"(\\FILES)"},
      {"a server and its slash", "smb://FILES/", AddressReading::Read, R"(\\FILES)"},
      {"escapes decoded, in either case", "smb://FILES/Quenlit%24/my%20dir/%c3%a9t%C3%A9", AddressReading::Read,
       "\\\\FILES\\Quenlit$\\my dir\\\xC3\xA9t\xC3\xA9"},
      {"an escaped host", "smb://FIL%45S/D", AddressReading::Read, R"(\\FILES\D)"},
      {"the user dropped", "smb://alice@FILES/D", AddressReading::Read, R"(\\FILES\D)"},
      {"domain, user and password dropped", "smb://LAB;alice:secret@FILES/D", AddressReading::Read,
       R"(\\FILES\D)"},
      {"the SMB port", "smb://FILES:445/D", AddressReading::Read, R"(\\FILES\D)"},
      {"an empty port is the default", "smb://FILES:/D", AddressReading::Read, R"(\\FILES\D)"},
      {"two slashes keep their empty name", "smb://FILES//D", AddressReading::Read, R"(\\FILES\\D)"},
      {"double slashes in front", "//HOST/SHARE", AddressReading::Read, R"(\\HOST\SHARE)"},
      {"double slashes with a path and a folder slash", "//FILES/Data/Suite//", AddressReading::Read,
       R"(\\FILES\Data\Suite)"},
      {"double slashes take no escapes", "//FILES/a%20b", AddressReading::Read, R"(\\FILES\a%20b)"},
      {"another port", "smb://FILES:139/D", AddressReading::Refused, ""},
      {"a port that is no number", "smb://FILES:smb/D", AddressReading::Refused, ""},
      {"a port past 65535 that wraps to 445", "smb://FILES:4294967741/D", AddressReading::Refused, ""},
      {"no host", "smb:///D", AddressReading::Refused, ""},
      {"nothing after the scheme", "smb://", AddressReading::Refused, ""},
      {"a user and no host", "smb://alice@/D", AddressReading::Refused, ""},
      {"an IPv6 literal", "smb://[fe80::1]/D", AddressReading::Refused, ""},
      {"a broken escape", "smb://FILES/a%2", AddressReading::Refused, ""},
      {"an escape that is no hex", "smb://FILES/a%zz", AddressReading::Refused, ""},
      {"an escaped slash would split a name", "smb://FILES/a%2Fb", AddressReading::Refused, ""},
      {"an escaped backslash would split a name", "smb://FILES/a%5Cb", AddressReading::Refused, ""},
      {"a backslash inside a piece", "smb://FILES/a\\b", AddressReading::Refused, ""},
      {"an escaped NUL would end a name", "smb://FILES/a%00b", AddressReading::Refused, ""},
      {"a query", "smb://FILES/D?port=139", AddressReading::Refused, ""},
      {"a fragment", "smb://FILES/D#x", AddressReading::Refused, ""},
      {"a UNC path stays", R"(\\FILES\D)", AddressReading::NotAnAddress, ""},
      {"a host path stays", "/srv/share", AddressReading::NotAnAddress, ""},
      {"another scheme stays", "file:///srv/share", AddressReading::NotAnAddress, ""},
      {"a scheme without its slashes stays", "smb:FILES/D", AddressReading::NotAnAddress, ""},
      {"a name alone stays", "FILES", AddressReading::NotAnAddress, ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::string unc = "left over";
    EXPECT_EQ(platform::ReadAddress(test.text, unc), test.reading);
    EXPECT_EQ(unc, test.unc);
  }
}

}  // namespace
