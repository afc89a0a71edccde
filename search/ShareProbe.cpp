// SPDX-License-Identifier: GPL-3.0-or-later
#include <optional>

#include "app/LocatorApp.h"
#include "search/NetSearchJob.h"
#include "search/WalkNames.h"

bool CNetSearchJob::ProbeFolder(std::string name, std::string folder, std::string& candidate) {
  candidate = ProbePattern(name, folder);
  if (AfxGetLocatorApp()->System().Files().FindFirst(candidate) != 0) return false;
  candidate.resize(candidate.size() - 2);
  return true;
}

bool CNetSearchJob::FindProductShare(std::string name, std::string& candidate) {
  if (ProbeFolder(name, kProbeFolders[0], candidate)) return true;
  if (IsAbandoned()) return false;
  return ProbeFolder(std::move(name), kProbeFolders[1], candidate);
}

void CNetSearchJob::AcceptCandidate(std::string name) {
  if (IsAbandoned()) return;
  std::string candidate;
  if (!FindProductShare(name, candidate)) {
    std::optional<std::string> fallback = FallbackCandidate(std::move(name));
    if (!fallback) return;
    candidate = std::move(*fallback);
  }
  if (IsAbandoned()) return;
  if (AfxGetLocatorApp()->ValidateLocation(candidate)) AddResult(candidate);
}
