// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/remote/helper/ParentGate.h"

#include <unistd.h>

#include "platform/Errors.h"

namespace platform::remote {

uint32_t ParentGate::Check(const std::string& host, std::string* urlAddress) {
  // No host has a name that long; the question would break the protocol's bound.
  if (host.size() > kMaximumString) return ERROR_BAD_NETPATH;
  Message question;
  question.kind = MessageKind::GateCheck;
  question.text = host;
  const std::optional<Message> verdict = server_.Ask(question, MessageKind::GateVerdict);
  // Without the program there is nobody to answer to: the helper ends here.
  if (!verdict) ::_exit(1);
  if (urlAddress) *urlAddress = verdict->address;
  if (verdict->number == ERROR_BAD_NETPATH)
    notFoundReports_[host] = verdict->text;
  else
    notFoundReports_.erase(host);
  return verdict->number;
}

std::string ParentGate::NotFoundReport(const std::string& host) {
  const auto found = notFoundReports_.find(host);
  return found == notFoundReports_.end() ? std::string() : found->second;
}

void ParentGate::Learn(const std::string& name, const std::string& address) {
  Message learned;
  learned.kind = MessageKind::GateLearn;
  learned.text = name;
  learned.address = address;
  server_.Send(learned);
}

}  // namespace platform::remote
