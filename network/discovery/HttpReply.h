// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// The reply to our one metadata request, read from untrusted bytes: the status line, the
// headers that frame the body (Content-Length, chunked transfer coding, or the end of the
// connection), and nothing more. It is asked again after every read until it is complete.
namespace platform::discovery {

inline constexpr size_t kMaxHttpReplyBytes = 64 * 1024;

enum class HttpProgress { NeedMore, Complete, Failed };

// bytes: everything read so far (at most kMaxHttpReplyBytes); closed: the peer has closed its
// side. On Complete, body holds the decoded body; on Failed, error says why.
HttpProgress ParseHttpReply(std::string_view bytes, bool closed, std::string& body, std::string& error);

}  // namespace platform::discovery
