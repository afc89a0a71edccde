// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/kerberos/Kerberos.h"

#include <krb5/krb5.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "base/AsciiCase.h"
#include "network/net/SocketAddress.h"

namespace platform::kerberos {
namespace {

// One libkrb5 context for one question: contexts are cheap, and a fresh one reads krb5.conf and
// KRB5CCNAME as they are now.
class Context {
 public:
  Context() {
    if (krb5_init_context(&context_) != 0) context_ = nullptr;
  }
  ~Context() {
    if (context_ != nullptr) krb5_free_context(context_);
  }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  krb5_context get() const { return context_; }
  explicit operator bool() const { return context_ != nullptr; }

  std::string Message(krb5_error_code code) const {
    const char* text = krb5_get_error_message(context_, code);
    std::string message = text != nullptr ? text : "Kerberos error " + std::to_string(code);
    krb5_free_error_message(context_, text);
    return message;
  }

 private:
  krb5_context context_ = nullptr;
};

std::string DataText(const krb5_data& data) { return std::string(data.data, data.length); }

std::string PrincipalText(krb5_context context, krb5_const_principal principal) {
  char* text = nullptr;
  if (krb5_unparse_name(context, principal, &text) != 0) return {};
  std::string result = text;
  krb5_free_unparsed_name(context, text);
  return result;
}

// The ticket-granting ticket of the principal's own realm, krbtgt/REALM@REALM, as kinit, sssd and
// winbind leave it; other entries (service tickets, configuration entries) do not count.
void FindTicketGrantingTicket(krb5_context context, krb5_ccache cache, krb5_principal client,
                              CacheReport& report) {
  krb5_cc_cursor cursor;
  if (krb5_cc_start_seq_get(context, cache, &cursor) != 0) return;
  const krb5_data* realm = krb5_princ_realm(context, client);
  krb5_creds creds;
  // A cache holds a few entries; the bound only keeps a damaged one from holding the caller.
  for (int entries = 0; entries < 10000 && krb5_cc_next_cred(context, cache, &cursor, &creds) == 0; ++entries) {
    const krb5_principal server = creds.server;
    const bool tgt = krb5_princ_size(context, server) == 2 && DataText(*krb5_princ_component(context, server, 0)) == "krbtgt" &&
                     DataText(*krb5_princ_component(context, server, 1)) == DataText(*realm) &&
                     !krb5_is_config_principal(context, server);
    if (tgt) {
      const auto ends = std::chrono::system_clock::from_time_t(static_cast<time_t>(creds.times.endtime));
      if (report.state != TicketState::Valid || ends > report.expires) {
        report.expires = ends;
        report.state = ends > std::chrono::system_clock::now() ? TicketState::Valid : TicketState::Expired;
      }
    }
    krb5_free_cred_contents(context, &creds);
  }
  krb5_cc_end_seq_get(context, cache, &cursor);
}

std::atomic<unsigned> cacheCounter{0};

}  // namespace

CacheReport InspectDefaultCache() {
  CacheReport report;
  Context context;
  if (!context) return report;
  krb5_ccache cache = nullptr;
  if (krb5_cc_default(context.get(), &cache) != 0) return report;
  if (const char* type = krb5_cc_get_type(context.get(), cache)) report.type = type;
  char* name = nullptr;
  if (krb5_cc_get_full_name(context.get(), cache, &name) == 0) {
    report.name = name;
    krb5_free_string(context.get(), name);
  }
  krb5_principal client = nullptr;
  if (krb5_cc_get_principal(context.get(), cache, &client) == 0) {
    report.principal = PrincipalText(context.get(), client);
    report.realm = DataText(*krb5_princ_realm(context.get(), client));
    FindTicketGrantingTicket(context.get(), cache, client, report);
    krb5_free_principal(context.get(), client);
  }
  krb5_cc_close(context.get(), cache);
  return report;
}

std::string RealmOfHost(const std::string& host) {
  if (host.empty() || net::IsIpLiteral(host)) return {};
  Context context;
  if (!context) return {};
  char** realms = nullptr;
  std::string realm;
  if (krb5_get_host_realm(context.get(), host.c_str(), &realms) == 0 && realms != nullptr && realms[0] != nullptr)
    realm = realms[0];
  if (realms != nullptr) krb5_free_host_realm(context.get(), realms);
  // An empty answer is libkrb5's "ask the KDC" (referral) realm: krb5.conf says nothing of the
  // name, and the fallback rules (the name's DNS domain, the default realm) decide.
  if (!realm.empty()) return realm;
  krb5_data name;
  name.magic = 0;
  name.data = const_cast<char*>(host.c_str());
  name.length = static_cast<unsigned>(host.size());
  realms = nullptr;
  if (krb5_get_fallback_host_realm(context.get(), &name, &realms) == 0 && realms != nullptr && realms[0] != nullptr)
    realm = realms[0];
  if (realms != nullptr) krb5_free_host_realm(context.get(), realms);
  return realm;
}

Principal PrincipalFor(const std::string& user, const std::string& domain, const std::string& host) {
  Principal principal;
  std::string given = user;
  std::string named = domain;
  if (const size_t slash = given.find('\\'); slash != std::string::npos) {
    named = given.substr(0, slash);
    given = given.substr(slash + 1);
  }
  if (const size_t at = given.rfind('@'); at != std::string::npos) {
    principal.user = given.substr(0, at);
    principal.realm = given.substr(at + 1);
    return principal;
  }
  principal.user = given;
  // A DNS domain names its realm; a NetBIOS name (no dot), or none, leaves the server's realm.
  if (named.find('.') != std::string::npos) {
    for (const char character : named) principal.realm += AsciiUpper(character);
  } else {
    principal.realm = RealmOfHost(host);
  }
  return principal;
}

PrivateCache::PrivateCache()
    : name_("KEYRING:process:tollvane-" + std::to_string(::getpid()) + "-" + std::to_string(cacheCounter.fetch_add(1))) {}

PrivateCache::~PrivateCache() {
  if (!HoldsTicket()) return;
  Context context;
  krb5_ccache cache = nullptr;
  if (context && krb5_cc_resolve(context.get(), name_.c_str(), &cache) == 0) krb5_cc_destroy(context.get(), cache);
}

std::string PrivateCache::Obtain(const Principal& principal, const SecretText& password, Failure* failure) {
  Failure failed = Failure::Refused;
  Context context;
  if (!context) return "libkrb5 could not start";
  krb5_principal client = nullptr;
  krb5_error_code code = krb5_parse_name(context.get(), principal.Text().c_str(), &client);
  if (code != 0) return context.Message(code);
  krb5_get_init_creds_opt* options = nullptr;
  krb5_creds creds;
  std::memset(&creds, 0, sizeof creds);
  code = krb5_get_init_creds_opt_alloc(context.get(), &options);
  if (code == 0) {
    // libkrb5 is handed the password itself; nothing here copies it, and libkrb5 wipes its own
    // copies of the derived keys.
    code = krb5_get_init_creds_password(context.get(), &creds, client, password.Data(), nullptr, nullptr, 0,
                                        nullptr, options);
  }
  std::string problem;
  if (code == KRB5_KDC_UNREACH || code == KRB5_REALM_UNKNOWN || code == KRB5_REALM_CANT_RESOLVE)
    failed = Failure::Unreachable;
  if (code == 0) {
    failed = Failure::NoCache;
    krb5_ccache cache = nullptr;
    code = krb5_cc_resolve(context.get(), name_.c_str(), &cache);
    if (code == 0) code = krb5_cc_initialize(context.get(), cache, client);
    if (code == 0) code = krb5_cc_store_cred(context.get(), cache, &creds);
    if (cache != nullptr) krb5_cc_close(context.get(), cache);
    if (code == 0) holder_ = principal;
    krb5_free_cred_contents(context.get(), &creds);
  }
  if (code != 0) problem = context.Message(code);
  if (failure != nullptr) *failure = code == 0 ? Failure::None : failed;
  if (options != nullptr) krb5_get_init_creds_opt_free(context.get(), options);
  krb5_free_principal(context.get(), client);
  return problem;
}

}  // namespace platform::kerberos
