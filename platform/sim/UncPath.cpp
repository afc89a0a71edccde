// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/UncPath.h"

#include "platform/Errors.h"

namespace platform::sim {

std::vector<std::string_view> SplitUncComponents(std::string_view uncPath) {
  std::vector<std::string_view> components;
  if (uncPath.substr(0, 2) != "\\\\") return components;
  uncPath.remove_prefix(2);
  size_t start = 0;
  for (size_t position = 0; position <= uncPath.size(); ++position) {
    if (position == uncPath.size() || uncPath[position] == '\\' || uncPath[position] == '/') {
      components.push_back(uncPath.substr(start, position - start));
      start = position + 1;
    }
  }
  return components;
}

uint32_t MapBelowShare(const std::vector<std::string_view>& belowShare,
                       const std::string& shareDirectory, std::string& hostPath) {
  if (belowShare.empty() || belowShare.back().empty()) return ERROR_FILE_NOT_FOUND;
  std::string relative;
  for (std::string_view component : belowShare) {
    if (component == "..") return ERROR_PATH_NOT_FOUND;
    if (component.find('\0') != std::string_view::npos) return ERROR_INVALID_NAME;
    if (component.empty()) continue;
    relative += '/';
    relative += component;
  }
  hostPath = shareDirectory + relative;
  return ERROR_SUCCESS;
}

}  // namespace platform::sim
