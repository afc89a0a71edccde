// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

// The program's string table, keyed by id. An id without a string gives the empty string.
std::string LoadResourceString(int id);

constexpr int IDS_ABOUTBOX = 101;
constexpr int IDS_NOVELL_QUESTION = 102;
constexpr int IDS_SEARCHING = 103;
constexpr int IDS_IDLE = 104;
constexpr int IDS_SEARCH_RESULTS = 105;
constexpr int IDS_LOCATION_LABEL = 106;
