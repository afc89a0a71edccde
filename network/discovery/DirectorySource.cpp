// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/discovery/DirectorySource.h"

#include <ldap.h>
#include <sasl/sasl.h>
#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "base/Deadline.h"
#include "network/discovery/DirectoryEntries.h"
#include "network/discovery/DnsSrv.h"

namespace platform::discovery {
namespace {

using Clock = std::chrono::steady_clock;

struct LdapCloser {
  void operator()(LDAP* ldap) const { ldap_unbind_ext_s(ldap, nullptr, nullptr); }
};
using Connection = std::unique_ptr<LDAP, LdapCloser>;

struct MessageFreer {
  void operator()(LDAPMessage* message) const { ldap_msgfree(message); }
};
using Message = std::unique_ptr<LDAPMessage, MessageFreer>;

timeval Interval(std::chrono::milliseconds bound) {
  timeval interval{};
  interval.tv_sec = static_cast<time_t>(bound.count() / 1000);
  interval.tv_usec = static_cast<suseconds_t>((bound.count() % 1000) * 1000);
  return interval;
}

// GSSAPI asks only for an authorisation identity, and the ticket's own is the one wanted:
// every prompt gets its default, which for that one is empty.
int AnswerWithDefaults(LDAP*, unsigned, void*, void* prompts) {
  for (auto* prompt = static_cast<sasl_interact_t*>(prompts); prompt->id != SASL_CB_LIST_END; ++prompt) {
    prompt->result = prompt->defresult != nullptr ? prompt->defresult : "";
    prompt->len = static_cast<unsigned>(prompt->defresult != nullptr ? std::char_traits<char>::length(prompt->defresult) : 0);
  }
  return LDAP_SUCCESS;
}

std::string LdapProblem(const char* step, int code) {
  return std::string(step) + ": " + ldap_err2string(code);
}

class DirectoryReader {
 public:
  DirectoryReader(const DirectoryOptions& options, Deadline deadline)
      : options_(options), deadline_(deadline) {}

  // Connects to one domain controller and reads it; false, with the reason, when it did not answer.
  bool Read(const SrvTarget& controller, DirectoryFindings& findings, std::string& problem) {
    const std::string url = "ldap://" + controller.host + ":" + std::to_string(controller.port);
    LDAP* raw = nullptr;
    if (const int code = ldap_initialize(&raw, url.c_str()); code != LDAP_SUCCESS) {
      problem = LdapProblem("connect", code);
      return false;
    }
    Connection ldap(raw);
    const int version = LDAP_VERSION3;
    const timeval step = Interval(std::chrono::milliseconds(options_.timeoutMilliseconds));
    ldap_set_option(ldap.get(), LDAP_OPT_PROTOCOL_VERSION, &version);
    // A referral would lead to a server that no SRV record named.
    ldap_set_option(ldap.get(), LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
    ldap_set_option(ldap.get(), LDAP_OPT_NETWORK_TIMEOUT, &step);
    ldap_set_option(ldap.get(), LDAP_OPT_TIMEOUT, &step);
    // The controller is asked by the name DNS gave it, which is the name its ticket is for; a
    // reverse lookup would add a query and fail where the domain has no reverse zone.
    ldap_set_option(ldap.get(), LDAP_OPT_X_SASL_NOCANON, LDAP_OPT_ON);

    std::string base;
    if (!ReadNamingContext(ldap.get(), base, problem)) return false;
    const int bound = ldap_sasl_interactive_bind_s(ldap.get(), nullptr, "GSSAPI", nullptr, nullptr,
                                                   LDAP_SASL_QUIET, AnswerWithDefaults, nullptr);
    if (bound != LDAP_SUCCESS) {
      problem = LdapProblem("Kerberos bind", bound);
      return false;
    }
    findings.controller = controller.host;
    return Search(ldap.get(), base, "(objectCategory=computer)", "dNSHostName", findings.dnsHostNames,
                  findings.truncated, problem) &&
           Search(ldap.get(), base, "(objectClass=volume)", "uNCName", findings.uncNames, findings.truncated,
                  problem);
  }

 private:
  timeval Left() const {
    return Interval(std::clamp(deadline_.Left(), std::chrono::milliseconds(1),
                               std::chrono::milliseconds(options_.timeoutMilliseconds)));
  }

  // The rootDSE is read before the bind: every directory serves it to anyone.
  bool ReadNamingContext(LDAP* ldap, std::string& base, std::string& problem) {
    char attribute[] = "defaultNamingContext";
    char* attributes[] = {attribute, nullptr};
    timeval left = Left();
    LDAPMessage* raw = nullptr;
    const int code = ldap_search_ext_s(ldap, "", LDAP_SCOPE_BASE, "(objectClass=*)", attributes, 0, nullptr,
                                       nullptr, &left, 1, &raw);
    Message result(raw);
    if (code != LDAP_SUCCESS) {
      problem = LdapProblem("rootDSE", code);
      return false;
    }
    std::vector<std::string> values;
    CollectValues(ldap, result.get(), attribute, values, 1);
    if (values.empty() || values.front().empty()) {
      problem = "rootDSE: no defaultNamingContext";
      return false;
    }
    base = values.front();
    return true;
  }

  // The first value of attribute of every entry, until values holds maximum.
  static void CollectValues(LDAP* ldap, LDAPMessage* result, char* attribute, std::vector<std::string>& values,
                            size_t maximum) {
    for (LDAPMessage* entry = ldap_first_entry(ldap, result); entry != nullptr && values.size() < maximum;
         entry = ldap_next_entry(ldap, entry)) {
      berval** found = ldap_get_values_len(ldap, entry, attribute);
      if (found == nullptr) continue;
      if (found[0] != nullptr && found[0]->bv_val != nullptr)
        values.emplace_back(found[0]->bv_val, found[0]->bv_len);
      ldap_value_free_len(found);
    }
  }

  // A subtree search in pages of the options' size (a directory answers at most about a
  // thousand entries to one plain search), until the directory has no more, the entries reach
  // their bound or the source's time is up.
  bool Search(LDAP* ldap, const std::string& base, const char* filter, const char* name,
              std::vector<std::string>& values, bool& truncated, std::string& problem) {
    std::string attributeName(name);
    char* attributes[] = {attributeName.data(), nullptr};
    berval cookie{0, nullptr};
    bool more = true;
    bool ok = true;
    while (more) {
      if (values.size() >= options_.maximumEntries || deadline_.Expired()) {
        truncated = true;
        break;
      }
      LDAPControl* page = nullptr;
      if (const int code = ldap_create_page_control(ldap, options_.pageSize, &cookie, 0, &page); code != LDAP_SUCCESS) {
        problem = LdapProblem(filter, code);
        ok = false;
        break;
      }
      LDAPControl* controls[] = {page, nullptr};
      timeval left = Left();
      LDAPMessage* raw = nullptr;
      const int code = ldap_search_ext_s(ldap, base.c_str(), LDAP_SCOPE_SUBTREE, filter, attributes, 0, controls,
                                         nullptr, &left, 0, &raw);
      ldap_control_free(page);
      Message result(raw);
      if (code != LDAP_SUCCESS && code != LDAP_SIZELIMIT_EXCEEDED) {
        problem = LdapProblem(filter, code);
        ok = false;
        break;
      }
      CollectValues(ldap, result.get(), attributes[0], values, options_.maximumEntries);
      LDAPControl** answered = nullptr;
      int error = LDAP_SUCCESS;
      more = false;
      if (ldap_parse_result(ldap, result.get(), &error, nullptr, nullptr, nullptr, &answered, 0) == LDAP_SUCCESS &&
          answered != nullptr) {
        if (LDAPControl* response = ldap_control_find(LDAP_CONTROL_PAGEDRESULTS, answered, nullptr)) {
          ber_memfree(cookie.bv_val);
          cookie = {0, nullptr};
          ber_int_t estimate = 0;
          if (ldap_parse_pageresponse_control(ldap, response, &estimate, &cookie) == LDAP_SUCCESS)
            more = cookie.bv_val != nullptr && cookie.bv_len > 0;
        }
        ldap_controls_free(answered);
      }
      if (code == LDAP_SIZELIMIT_EXCEEDED) {
        truncated = true;
        more = false;
      }
    }
    ber_memfree(cookie.bv_val);
    return ok;
  }

  const DirectoryOptions& options_;
  Deadline deadline_;
};

}  // namespace

SourceAnswer DirectorySource::Ask() {
  const auto started = Clock::now();
  SourceAnswer answer;
  answer.report.source = kSourceDirectory;
  const auto elapsed = [&] {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count());
  };
  if (options_.realm.empty()) {
    answer.report.summary = std::string(kSourceDirectory) + ": not asked (" + options_.notAskedReason + ")";
    return answer;
  }
  const std::string service = "_ldap._tcp.dc._msdcs." + options_.realm;
  std::string problem;
  const std::vector<SrvTarget> controllers =
      LookUpSrv(service, std::chrono::milliseconds(options_.timeoutMilliseconds), problem);
  if (controllers.empty()) {
    answer.report.ran = true;
    answer.report.summary = std::string(kSourceDirectory) + ": no domain controller of " + options_.realm +
                            " found (DNS SRV " + service + ": " + problem + ")";
    answer.report.elapsedMilliseconds = elapsed();
    return answer;
  }
  const Deadline deadline = Deadline::At(started + std::chrono::milliseconds(options_.boundMilliseconds));
  std::string failures;
  for (size_t index = 0; index < controllers.size() && index < options_.maximumControllers; ++index) {
    if (deadline.Expired()) break;
    DirectoryFindings findings;
    findings.realm = options_.realm;
    DirectoryReader reader(options_, deadline);
    std::string why;
    if (reader.Read(controllers[index], findings, why)) return DirectoryAnswer(findings, elapsed());
    failures += (failures.empty() ? "" : "; ") + controllers[index].host + ": " + why;
  }
  answer.report.ran = true;
  answer.report.summary = std::string(kSourceDirectory) + ": no domain controller of " + options_.realm +
                          " answered (" + failures + ")";
  answer.report.elapsedMilliseconds = elapsed();
  return answer;
}

}  // namespace platform::discovery
