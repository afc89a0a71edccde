// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/sim/EntryKeys.h"

#include <limits>

#include "platform/Errors.h"
#include "network/sim/KeyValues.h"

namespace platform::sim {
namespace {

enum class Scope { Entry, Enumeration, Share, Server, EntryKind };

struct KeyContext {
  Node& node;
  EntrySettings* settings;  // null on the root line
};

using Handler = bool (*)(const KeyValue& key, KeyContext& context, std::string& error);

struct KeyRule {
  const char* name;
  Scope scope;
  Handler apply;
};

bool ApplyOpen(const KeyValue& key, KeyContext& context, std::string& error) {
  std::vector<std::string> fields;
  if (!ReadFields(key, fields, error)) return false;
  InjectedFailure failure;
  if (fields.size() == 1 && fields[0] == "denied") {
    failure = {ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED};
  } else if (!ReadFailure(key, fields, 0, failure, error)) {
    return false;
  }
  context.node.faults.open = failure;
  return true;
}

bool ApplyReadFail(const KeyValue& key, KeyContext& context, std::string& error) {
  std::vector<std::string> fields;
  uint32_t after = 0;
  if (!ReadFields(key, fields, error)) return false;
  if (fields.size() < 2) {
    error = "read-fail= expects K:CODE or K:CODE:GLE";
    return false;
  }
  if (!ReadNumber(key, fields[0], kAny, after, error)) return false;
  if (!ReadFailure(key, fields, 1, context.node.faults.readFailure, error)) return false;
  context.node.faults.readFailAfter = after;
  return true;
}

bool ApplyBatch(const KeyValue& key, KeyContext& context, std::string& error) {
  uint32_t& size = context.node.faults.batchSize;
  if (!ReadNumber(key, kAny, size, error)) return false;
  if (size > 0) return true;
  error = "batch= must be at least 1";
  return false;
}

bool ApplyEmptyBatch(const KeyValue& key, KeyContext& context, std::string& error) {
  uint32_t after = 0;
  if (!ReadNumber(key, kAny, after, error)) return false;
  context.node.faults.emptyBatchAfter = after;
  return true;
}

bool ApplyExtended(const KeyValue& key, KeyContext& context, std::string& error) {
  std::vector<std::string> fields;
  if (!ReadFields(key, fields, error)) return false;
  ExtendedError extended;
  if (fields.size() == 1 && fields[0] == "fail") {
    extended.queryFails = true;
  } else if (fields.size() != 3) {
    error = "extended= expects CODE:TEXT:TEXT or fail";
    return false;
  } else {
    if (!ReadNumber(key, fields[0], kAny, extended.code, error)) return false;
    extended.description = fields[1];
    extended.provider = fields[2];
  }
  context.node.faults.extended = extended;
  return true;
}

bool ApplyProvider(const KeyValue& key, KeyContext& context, std::string& error) {
  std::string text;
  if (!ReadText(key, text, error)) return false;
  context.settings->provider = text;
  return true;
}

bool ApplyComment(const KeyValue& key, KeyContext& context, std::string& error) {
  return ReadText(key, context.node.entry.comment, error);
}

bool ApplyLocal(const KeyValue& key, KeyContext& context, std::string& error) {
  return ReadText(key, context.node.entry.localName, error);
}

bool ApplyContainer(const KeyValue& key, KeyContext& context, std::string& error) {
  bool container = false;
  if (!ReadYesNo(key, container, error)) return false;
  context.settings->container = container;
  return true;
}

bool ApplyUsage(const KeyValue& key, KeyContext& context, std::string& error) {
  uint32_t usage = 0;
  if (!ReadNumber(key, kAny, usage, error)) return false;
  context.settings->usage = usage;
  return true;
}

bool ApplyType(const KeyValue& key, KeyContext& context, std::string& error) {
  uint32_t type = 0;
  if (!ReadNumber(key, kAny, type, error)) return false;
  context.settings->type = type;
  return true;
}

bool ApplyNothing(const KeyValue&, KeyContext&, std::string&) { return true; }

bool ApplyDirectory(const KeyValue& key, KeyContext& context, std::string& error) {
  std::string directory;
  if (!ReadText(key, directory, error)) return false;
  if (directory.empty() || directory.find('\0') != std::string::npos) {
    error = "dir= needs a directory name without NUL bytes";
    return false;
  }
  context.settings->directory = directory;
  return true;
}

bool ApplyHidden(const KeyValue& key, KeyContext& context, std::string& error) {
  return ReadYesNo(key, context.node.hidden, error);
}

bool ApplyListed(const KeyValue& key, KeyContext& context, std::string& error) {
  return ReadYesNo(key, context.node.listed, error);
}

bool ApplyNT(const KeyValue& key, KeyContext& context, std::string& error) {
  std::string text;
  uint32_t code = 0;
  if (!ReadText(key, text, error) || !ReadErrorCode(key, text, code, error)) return false;
  context.node.serverFaults.ntResult = code;
  return true;
}

bool ApplyNTBatch(const KeyValue& key, KeyContext& context, std::string& error) {
  uint32_t& size = context.node.serverFaults.ntBatchSize;
  if (!ReadNumber(key, kAny, size, error)) return false;
  if (size > 0) return true;
  error = "nt-batch= must be at least 1";
  return false;
}

bool ApplyNTFailAfter(const KeyValue& key, KeyContext& context, std::string& error) {
  std::vector<std::string> fields;
  uint32_t after = 0;
  ServerFaults& faults = context.node.serverFaults;
  if (!ReadFields(key, fields, error)) return false;
  if (fields.size() != 2) {
    error = "nt-fail-after= expects K:CODE";
    return false;
  }
  if (!ReadNumber(key, fields[0], kAny, after, error) ||
      !ReadErrorCode(key, fields[1], faults.ntFailResult, error))
    return false;
  faults.ntFailAfter = after;
  return true;
}

bool Apply9x(const KeyValue& key, KeyContext& context, std::string& error) {
  std::string text;
  uint32_t code = 0;
  if (!ReadText(key, text, error) || !ReadErrorCode(key, text, code, error)) return false;
  context.node.serverFaults.result9x = code;
  return true;
}

bool Apply9xMore(const KeyValue& key, KeyContext& context, std::string& error) {
  return ReadYesNo(key, context.node.serverFaults.moreData9x, error);
}

bool Apply9xAvailable(const KeyValue& key, KeyContext& context, std::string& error) {
  uint32_t available = 0;
  if (!ReadNumber(key, std::numeric_limits<uint16_t>::max(), available, error)) return false;
  context.node.serverFaults.available9x = static_cast<uint16_t>(available);
  return true;
}

bool ApplyUnreachable(const KeyValue& key, KeyContext& context, std::string& error) {
  return ReadYesNo(key, context.node.serverFaults.unreachable, error);
}

bool ApplyDelay(const KeyValue& key, KeyContext& context, std::string& error) {
  uint32_t& delay = context.node.serverFaults.delayMilliseconds;
  return ReadNumber(key, kMaximumDelayMilliseconds, delay, error);
}

constexpr KeyRule kRules[] = {
    {"provider", Scope::Entry, ApplyProvider},
    {"comment", Scope::Entry, ApplyComment},
    {"local", Scope::Entry, ApplyLocal},
    {"container", Scope::Entry, ApplyContainer},
    {"usage", Scope::Entry, ApplyUsage},
    {"type", Scope::Entry, ApplyType},
    {"display", Scope::EntryKind, ApplyNothing},  // read by ResolveDisplayType
    {"open", Scope::Enumeration, ApplyOpen},
    {"read-fail", Scope::Enumeration, ApplyReadFail},
    {"batch", Scope::Enumeration, ApplyBatch},
    {"empty-batch", Scope::Enumeration, ApplyEmptyBatch},
    {"extended", Scope::Enumeration, ApplyExtended},
    {"dir", Scope::Share, ApplyDirectory},
    {"hidden", Scope::Share, ApplyHidden},
    {"listed", Scope::Share, ApplyListed},
    {"nt", Scope::Server, ApplyNT},
    {"nt-batch", Scope::Server, ApplyNTBatch},
    {"nt-fail-after", Scope::Server, ApplyNTFailAfter},
    {"9x", Scope::Server, Apply9x},
    {"9x-more", Scope::Server, Apply9xMore},
    {"9x-available", Scope::Server, Apply9xAvailable},
    {"unreachable", Scope::Server, ApplyUnreachable},
    {"delay-ms", Scope::Server, ApplyDelay},
};

const KeyRule* FindRule(const std::string& name) {
  for (const KeyRule& rule : kRules) {
    if (name == rule.name) return &rule;
  }
  return nullptr;
}

const char* ScopeText(Scope scope) {
  switch (scope) {
    case Scope::Share: return "shares";
    case Scope::Server: return "servers";
    case Scope::EntryKind: return "lines of the kind entry";
    default: return "entries";
  }
}

bool ApplyKeys(const std::vector<KeyValue>& keys, KeyContext& context, bool isEntryKind,
               std::string& error) {
  const bool isRoot = context.settings == nullptr;
  const uint32_t displayType = context.node.entry.displayType;
  for (const KeyValue& key : keys) {
    const KeyRule* rule = FindRule(key.key);
    if (rule == nullptr) {
      error = "unknown key " + Printable(key.key);
      return false;
    }
    bool fits = false;
    switch (rule->scope) {
      case Scope::Enumeration: fits = true; break;
      case Scope::Entry: fits = !isRoot; break;
      case Scope::EntryKind: fits = !isRoot && isEntryKind; break;
      case Scope::Share: fits = !isRoot && displayType == RESOURCEDISPLAYTYPE_SHARE; break;
      case Scope::Server: fits = !isRoot && displayType == RESOURCEDISPLAYTYPE_SERVER; break;
    }
    if (!fits) {
      error = isRoot ? "the root line takes only faults of enumeration, not " + key.key + "="
                     : key.key + "= applies only to " + ScopeText(rule->scope);
      return false;
    }
    if (!rule->apply(key, context, error)) return false;
  }
  return true;
}

struct KindName {
  const char* name;
  uint32_t displayType;
};

constexpr KindName kKinds[] = {
    {"generic", RESOURCEDISPLAYTYPE_GENERIC},       {"domain", RESOURCEDISPLAYTYPE_DOMAIN},
    {"server", RESOURCEDISPLAYTYPE_SERVER},         {"share", RESOURCEDISPLAYTYPE_SHARE},
    {"file", RESOURCEDISPLAYTYPE_FILE},             {"group", RESOURCEDISPLAYTYPE_GROUP},
    {"network", RESOURCEDISPLAYTYPE_NETWORK},       {"root", RESOURCEDISPLAYTYPE_ROOT},
    {"shareadmin", RESOURCEDISPLAYTYPE_SHAREADMIN}, {"directory", RESOURCEDISPLAYTYPE_DIRECTORY},
    {"tree", RESOURCEDISPLAYTYPE_TREE},
};

}  // namespace

bool ResolveDisplayType(const LineTokens& tokens, uint32_t& displayType, std::string& error) {
  if (tokens.kind == "entry") {
    for (const KeyValue& key : tokens.keys) {
      if (key.key == "display") return ReadNumber(key, kAny, displayType, error);
    }
    error = "a line of the kind entry needs display=N";
    return false;
  }
  for (const KindName& kind : kKinds) {
    if (tokens.kind == kind.name) {
      displayType = kind.displayType;
      return true;
    }
  }
  error = "unknown kind " + Printable(tokens.kind);
  return false;
}

bool ApplyEntryKeys(const LineTokens& tokens, Node& node, EntrySettings& settings,
                    std::string& error) {
  KeyContext context{node, &settings};
  return ApplyKeys(tokens.keys, context, tokens.kind == "entry", error);
}

bool ApplyRootKeys(const std::vector<KeyValue>& keys, Node& root, std::string& error) {
  KeyContext context{root, nullptr};
  return ApplyKeys(keys, context, false, error);
}

}  // namespace platform::sim
