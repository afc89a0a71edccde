// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "platform/Errors.h"
#include "network/smb/SmbUrl.h"

// The request that libsmbclient makes is decided by the URL alone: a name from the network or
// from the user must not be able to move it to another host, port, user or path.
namespace {

// The whole path's URL; empty for a path that does not parse.
std::string UrlOf(const std::string& unc) {
  platform::UncPath path;
  if (platform::ParseUncPath(unc, path) != platform::ERROR_SUCCESS) return {};
  return platform::smb::PathUrl(path.server, path, path.below.size());
}

TEST(SmbUrl, EveryComponentStaysInsideItsPlace) {
  struct Case {
    const char* name;
    std::string unc;
    std::string url;
  };
  const Case cases[] = {
      {"plain", "\\\\SERVER\\SHARE\\dir\\file", "smb://SERVER/SHARE/dir/file"},
      {"server only", "\\\\SERVER", "smb://SERVER"},
      {"blanks", "\\\\SERVER\\SHARE\\a b\\c", "smb://SERVER/SHARE/a%20b/c"},
      {"hidden share keeps its dollar", "\\\\SERVER\\Quenlit$\\x", "smb://SERVER/Quenlit$/x"},
      {"user in the server name", "\\\\guest@OTHER\\SHARE", "smb://guest%40OTHER/SHARE"},
      {"domain and user", "\\\\DOM;guest@OTHER\\SHARE", "smb://DOM%3Bguest%40OTHER/SHARE"},
      {"port", "\\\\OTHER:4450\\SHARE", "smb://OTHER%3A4450/SHARE"},
      {"encoded text stays text", "\\\\%31%32%37.0.0.3\\S", "smb://%2531%2532%2537.0.0.3/S"},
      {"share that names a host", "\\\\A\\share@B\\x", "smb://A/share%40B/x"},
      {"query and fragment", "\\\\A\\s\\we?x=1#y", "smb://A/s/we%3Fx%3D1%23y"},
      {"forward slashes separate", "\\\\A\\s\\a/b", "smb://A/s/a/b"},
      {"repeated separators are one", "\\\\A\\s\\\\x\\/y", "smb://A/s/x/y"},
      {"bytes above ASCII", "\\\\A\\s\\\xC3\xA9t\xC3\xA9", "smb://A/s/%C3%A9t%C3%A9"},
      // The library decodes into C strings: a NUL would end the name there and name another
      // file, so no path holds one.
      {"NUL byte in a name", std::string("\\\\A\\s\\ab\0cd", 10), ""},
      {"not a UNC path", "C:\\dir", ""},
      {"no server", "\\\\\\SHARE", ""},
  };
  for (const Case& test : cases)
    EXPECT_EQ(UrlOf(test.unc), test.url) << test.name;
}

}  // namespace
