// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/SourceSurvey.h"
#include "network/remote/WireFormat.h"

// The survey of the sources of servers as the helper protocol carries it, with its own bounds:
// a survey passes through the program on its way from one helper to the others.
namespace platform::remote {

constexpr size_t kMaximumSources = 16;
constexpr size_t kMaximumSurveyed = 200000;
// Shares a source published for one server.
constexpr size_t kMaximumPublishedShares = 1024;

bool SurveyWithinBounds(const SourceSurvey& survey);
void WriteSurvey(WireWriter& out, const SourceSurvey& survey);
SourceSurvey ReadSurvey(WireReader& in);

}  // namespace platform::remote
