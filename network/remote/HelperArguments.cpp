// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/remote/HelperArguments.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace platform::remote {
namespace {

// A bound of a day is already none; anything larger is a mistake.
constexpr long long kLargestMilliseconds = 24LL * 60 * 60 * 1000;

bool ParseNumber(std::string_view text, long long largest, long long& value) {
  const char* end = text.data() + text.size();
  const auto parsed = std::from_chars(text.data(), end, value);
  return parsed.ec == std::errc() && parsed.ptr == end && value >= 0 && value <= largest;
}

}  // namespace

std::vector<std::string> FormatHelperArguments(const HelperArguments& arguments) {
  const gate::SmbOptions& options = arguments.options;
  return {"--parent=" + std::to_string(arguments.parent),
          "--connect-ms=" + std::to_string(options.connectTimeoutMilliseconds),
          "--lookup-ms=" + std::to_string(options.nameLookupTimeoutMilliseconds),
          "--request-ms=" + std::to_string(options.requestTimeoutMilliseconds),
          std::string("--discovery=") +
              (options.discovery == gate::ServerDiscovery::Off ? "off" : "local-link"),
          "--discovery-window-ms=" + std::to_string(options.discoveryWindowMilliseconds)};
}

std::optional<HelperArguments> ParseHelperArguments(int argc, const char* const* argv) {
  HelperArguments arguments;
  int seen = 0;
  for (int index = 1; index < argc; ++index) {
    const std::string_view argument = argv[index];
    const size_t equals = argument.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view name = argument.substr(0, equals);
    const std::string_view value = argument.substr(equals + 1);
    long long number = 0;
    if (name == "--discovery") {
      if (value == "off") arguments.options.discovery = gate::ServerDiscovery::Off;
      else if (value == "local-link")
        arguments.options.discovery = gate::ServerDiscovery::LocalLink;
      else return std::nullopt;
    } else if (name == "--parent") {
      if (!ParseNumber(value, 1LL << 30, number) || number < 1) return std::nullopt;
      arguments.parent = static_cast<pid_t>(number);
    } else if (ParseNumber(value, kLargestMilliseconds, number)) {
      const int milliseconds = static_cast<int>(number);
      if (name == "--connect-ms") arguments.options.connectTimeoutMilliseconds = milliseconds;
      else if (name == "--lookup-ms") arguments.options.nameLookupTimeoutMilliseconds = milliseconds;
      else if (name == "--request-ms") arguments.options.requestTimeoutMilliseconds = milliseconds;
      else if (name == "--discovery-window-ms") arguments.options.discoveryWindowMilliseconds = milliseconds;
      else return std::nullopt;
    } else {
      return std::nullopt;
    }
    ++seen;
  }
  if (seen != 6 || arguments.parent == 0) return std::nullopt;
  return arguments;
}

}  // namespace platform::remote
