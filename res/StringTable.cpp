// SPDX-License-Identifier: GPL-3.0-or-later
#include "res/StringTable.h"

#include <array>
#include <utility>

namespace {
constexpr std::array<std::pair<int, const char*>, 6> kStrings = {{
    {IDS_ABOUTBOX, "&About Tollvane..."},
    {IDS_NOVELL_QUESTION, "Is this computer on a Novell network?"},
    {IDS_SEARCHING, "Tollvane is searching the network. Select 'Stop' to cancel the search."},
    {IDS_IDLE,
     "Select the 'Search' button to begin the automatic search for the Quenlith server location "
     "on your network, or enter the server name and share point below and select 'OK'."},
    {IDS_SEARCH_RESULTS, "Search results:"},
    {IDS_LOCATION_LABEL, "Server name and share point:"},
}};
}  // namespace

std::string LoadResourceString(int id) {
  for (const auto& [key, text] : kStrings)
    if (key == id) return text;
  return {};
}
