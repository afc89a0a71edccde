// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/sim/KeyValues.h"

#include <charconv>

namespace platform::sim {

bool ReadText(const KeyValue& key, std::string& text, std::string& error) {
  if (DecodeText(key.raw, text, error)) return true;
  error = key.key + "=: " + error;
  return false;
}

bool ReadNumber(const KeyValue& key, std::string_view text, uint32_t maximum, uint32_t& value,
                std::string& error) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  uint64_t parsed = 0;
  const auto [stop, code] = std::from_chars(begin, end, parsed);
  if (text.empty() || code != std::errc() || stop != end || parsed > maximum) {
    error = key.key + "= expects a decimal number from 0 to " + std::to_string(maximum) +
            ", found \"" + Printable(text) + "\"";
    return false;
  }
  value = static_cast<uint32_t>(parsed);
  return true;
}

bool ReadNumber(const KeyValue& key, uint32_t maximum, uint32_t& value, std::string& error) {
  std::string text;
  return ReadText(key, text, error) && ReadNumber(key, text, maximum, value, error);
}

bool ReadErrorCode(const KeyValue& key, std::string_view text, uint32_t& value,
                   std::string& error) {
  if (!ReadNumber(key, text, kAny, value, error)) return false;
  if (value != 0) return true;
  error = key.key + "= needs a failure code, and 0 is success";
  return false;
}

bool ReadYesNo(const KeyValue& key, bool& value, std::string& error) {
  std::string text;
  if (!ReadText(key, text, error)) return false;
  if (text == "yes" || text == "no") {
    value = text == "yes";
    return true;
  }
  error = key.key + "= expects yes or no, found \"" + Printable(text) + "\"";
  return false;
}

bool ReadFailure(const KeyValue& key, const std::vector<std::string>& fields, size_t first,
                 InjectedFailure& failure, std::string& error) {
  if (fields.size() != first + 1 && fields.size() != first + 2) {
    error = key.key + "= has the wrong number of fields separated by ':'";
    return false;
  }
  if (!ReadErrorCode(key, fields[first], failure.result, error)) return false;
  failure.lastError = failure.result;
  return fields.size() == first + 1 ||
         ReadNumber(key, fields[first + 1], kAny, failure.lastError, error);
}

bool ReadFields(const KeyValue& key, std::vector<std::string>& fields, std::string& error) {
  if (DecodeFields(key.raw, fields, error)) return true;
  error = key.key + "=: " + error;
  return false;
}

}  // namespace platform::sim
