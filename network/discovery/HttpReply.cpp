// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/discovery/HttpReply.h"

#include <optional>

#include "base/AsciiCase.h"

namespace platform::discovery {
namespace {

constexpr size_t kMaxHeaderBytes = 16 * 1024;

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// One line from at, ended by LF (a CR before it dropped); nullopt when no LF is there yet.
std::optional<std::string_view> Line(std::string_view bytes, size_t& at) {
  const size_t end = bytes.find('\n', at);
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view line = bytes.substr(at, end - at);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  at = end + 1;
  return line;
}

bool ParseDecimal(std::string_view text, size_t& value) {
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<size_t>(c - '0');
  }
  return true;
}

HttpProgress Fail(std::string& error, const char* why) {
  error = why;
  return HttpProgress::Failed;
}

HttpProgress Chunked(std::string_view bytes, size_t at, bool closed, std::string& body, std::string& error) {
  body.clear();
  while (true) {
    const std::optional<std::string_view> sizeLine = Line(bytes, at);
    if (!sizeLine) return closed ? Fail(error, "truncated chunked body") : HttpProgress::NeedMore;
    std::string_view digits = *sizeLine;
    if (const size_t extension = digits.find(';'); extension != std::string_view::npos)
      digits = digits.substr(0, extension);
    digits = Trim(digits);
    if (digits.empty() || digits.size() > 6) return Fail(error, "bad chunk size");
    size_t size = 0;
    for (const char c : digits) {
      const char d = AsciiLower(c);
      if (d >= '0' && d <= '9') size = size * 16 + static_cast<size_t>(d - '0');
      else if (d >= 'a' && d <= 'f') size = size * 16 + static_cast<size_t>(d - 'a' + 10);
      else return Fail(error, "bad chunk size");
    }
    if (size == 0) {
      // Trailers, ignored, up to the empty line.
      while (true) {
        const std::optional<std::string_view> trailer = Line(bytes, at);
        if (!trailer) return closed ? Fail(error, "truncated chunked body") : HttpProgress::NeedMore;
        if (trailer->empty()) return HttpProgress::Complete;
      }
    }
    if (size > kMaxHttpReplyBytes || bytes.size() - at < size + 2)
      return closed || size > kMaxHttpReplyBytes ? Fail(error, "truncated chunked body") : HttpProgress::NeedMore;
    body.append(bytes.substr(at, size));
    at += size;
    if (bytes.substr(at, 2) == "\r\n") at += 2;
    else if (bytes.substr(at, 1) == "\n") at += 1;
    else return Fail(error, "chunk not followed by a line end");
  }
}

HttpProgress ParseWithinCap(std::string_view bytes, bool closed, std::string& body, std::string& error) {
  body.clear();
  // The header ends at the first empty line; headLength covers every header line with its LF.
  size_t headLength = std::string_view::npos;
  size_t bodyStart = std::string_view::npos;
  if (const size_t crlf = bytes.find("\r\n\r\n"); crlf != std::string_view::npos) {
    headLength = crlf + 2;
    bodyStart = crlf + 4;
  }
  if (const size_t bare = bytes.find("\n\n"); bare != std::string_view::npos && bare + 1 < headLength) {
    headLength = bare + 1;
    bodyStart = bare + 2;
  }
  if (headLength == std::string_view::npos) {
    if (bytes.size() > kMaxHeaderBytes) return Fail(error, "header too long");
    return closed ? Fail(error, "connection closed inside the header") : HttpProgress::NeedMore;
  }
  if (headLength > kMaxHeaderBytes) return Fail(error, "header too long");
  size_t at = 0;
  const std::string_view head = bytes.substr(0, headLength);
  const std::optional<std::string_view> status = Line(head, at);
  if (!status || status->size() < 12 || status->substr(0, 7) != "HTTP/1." ||
      ((*status)[7] != '0' && (*status)[7] != '1') || (*status)[8] != ' ')
    return Fail(error, "not an HTTP/1 status line");
  if (status->substr(9, 3) != "200" || (status->size() > 12 && (*status)[12] != ' '))
    return Fail(error, "status is not 200");
  std::optional<size_t> contentLength;
  bool chunked = false;
  while (at < head.size()) {
    const std::optional<std::string_view> line = Line(head, at);
    if (!line || line->empty()) break;
    if (line->front() == ' ' || line->front() == '\t') return Fail(error, "folded header line");
    const size_t colon = line->find(':');
    if (colon == std::string_view::npos || colon == 0) return Fail(error, "bad header line");
    const std::string_view name = line->substr(0, colon);
    const std::string_view value = Trim(line->substr(colon + 1));
    if (EqualIgnoringAsciiCase(name, "Content-Length")) {
      size_t length = 0;
      if (!ParseDecimal(value, length)) return Fail(error, "bad Content-Length");
      if (contentLength && *contentLength != length) return Fail(error, "conflicting Content-Length");
      contentLength = length;
    } else if (EqualIgnoringAsciiCase(name, "Transfer-Encoding")) {
      if (!EqualIgnoringAsciiCase(value, "chunked") || chunked) return Fail(error, "unsupported Transfer-Encoding");
      chunked = true;
    }
  }
  // Both framings at once is how replies are smuggled past a reader; no honest peer sends it.
  if (chunked && contentLength) return Fail(error, "both Content-Length and chunked");
  if (chunked) return Chunked(bytes, bodyStart, closed, body, error);
  const std::string_view rest = bytes.substr(bodyStart);
  if (contentLength) {
    if (*contentLength > kMaxHttpReplyBytes) return Fail(error, "reply larger than 64 KiB");
    if (rest.size() < *contentLength)
      return closed ? Fail(error, "connection closed inside the body") : HttpProgress::NeedMore;
    body.assign(rest.substr(0, *contentLength));
    return HttpProgress::Complete;
  }
  if (!closed) return HttpProgress::NeedMore;
  body.assign(rest);
  return HttpProgress::Complete;
}

}  // namespace

// A reply that is complete within the cap stays complete whatever the same read brought after
// it; only one that would need more than the cap is refused, so the verdict does not depend on
// how the reads were split.
HttpProgress ParseHttpReply(std::string_view bytes, bool closed, std::string& body, std::string& error) {
  if (bytes.size() <= kMaxHttpReplyBytes) return ParseWithinCap(bytes, closed, body, error);
  const HttpProgress within = ParseWithinCap(bytes.substr(0, kMaxHttpReplyBytes), false, body, error);
  if (within != HttpProgress::NeedMore) return within;
  body.clear();
  return Fail(error, "reply larger than 64 KiB");
}

}  // namespace platform::discovery
