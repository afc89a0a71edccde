// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/LocatorApp.h"
#include "platform/AsciiCase.h"
#include "search/NetSearchJob.h"

namespace {

constexpr const char* kHiddenFolder = "Quenlit$";
constexpr const char* kVisibleFolder = "Quenlith";
constexpr const char* kNameFragment = "QUENLIT";

// Only a to z change: every byte of a multibyte character lies above them in the code page.
std::string UpperCase(std::string text) {
  for (char& byte : text) byte = platform::AsciiUpper(byte);
  return text;
}

}  // namespace

bool CNetSearchJob::ProbeFolder(std::string name, std::string folder, std::string& candidate) {
  const bool isUnc = name.size() >= 2 && name[0] == '\\' && name[1] == '\\';
  // Built in place: the walk probes twice for every server and share it meets.
  candidate.clear();
  candidate.reserve(name.size() + folder.size() + 5);
  if (!isUnc) candidate += "\\\\";
  candidate += name;
  candidate += '\\';
  candidate += folder;
  candidate += "\\*";
  if (AfxGetLocatorApp()->System().Files().FindFirst(candidate) != 0) return false;
  candidate.resize(candidate.size() - 2);
  return true;
}

bool CNetSearchJob::FindProductShare(std::string name, std::string& candidate) {
  if (ProbeFolder(name, kHiddenFolder, candidate)) return true;
  if (IsAbandoned()) return false;
  return ProbeFolder(std::move(name), kVisibleFolder, candidate);
}

void CNetSearchJob::AcceptCandidate(std::string name) {
  if (IsAbandoned()) return;
  std::string candidate;
  if (!FindProductShare(name, candidate)) {
    candidate = UpperCase(std::move(name));
    if (candidate.find(kNameFragment) == std::string::npos) return;
  }
  if (IsAbandoned()) return;
  if (AfxGetLocatorApp()->ValidateLocation(candidate)) AddResult(candidate);
}
