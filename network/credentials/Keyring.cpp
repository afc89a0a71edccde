// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/credentials/Keyring.h"

#include <libsecret/secret.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform {
namespace {

constexpr const char* kProtocol = "smb";
// A keyring that hangs must not hold a proof for D-Bus's default of 25 seconds.
constexpr int kCallTimeoutMilliseconds = 5000;

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPointer = std::unique_ptr<GError, ErrorFree>;

// A GLib error carries no errno and no code of the platform's, only the words of the library (or
// of the keyring that answered over D-Bus): they are passed on as they are.
std::string LibraryMessage(const GError* error, const char* fallback) {
  return error != nullptr && error->message != nullptr ? error->message : fallback;
}

// Where no session bus runs, GLib would start one through dbus-launch: a daemon of its own that
// outlives the program, or where dbus-launch is missing, a fork for every lookup. A bus is used
// only where one exists: the address that the session gives, or the user's bus socket, as GLib
// looks for them before it would launch one. Without either the keyring is simply not there.
bool SessionBusExists(std::string& problem) {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') {
    if (std::strstr(address, "autolaunch:") == nullptr) return true;
    problem = "no session bus: its address asks for one to be started";
    return false;
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat status {};
  if (runtime != nullptr && *runtime == '/' &&
      ::stat((std::string(runtime) + "/bus").c_str(), &status) == 0 && S_ISSOCK(status.st_mode))
    return true;
  problem = "no session bus: DBUS_SESSION_BUS_ADDRESS is not set and there is no $XDG_RUNTIME_DIR/bus";
  return false;
}

// The process shares one session bus connection with every library that asks for it. The
// keyring is optional, so a bus that goes away must not end the program, as it would by default.
bool SessionBus(std::string& problem) {
  if (!SessionBusExists(problem)) return false;
  GError* raw = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
  ErrorPointer error(raw);
  if (bus == nullptr) {
    problem = "no session bus: " + LibraryMessage(error.get(), "unknown error");
    return false;
  }
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  g_object_unref(bus);
  return true;
}

// GLib's bus connection lives on a thread of the process that made it: a forked child has the
// connection without the thread, and a call on it would wait for ever.
bool InProcessThatConnected(std::string& problem) {
  static const pid_t connectedIn = ::getpid();
  if (connectedIn == ::getpid()) return true;
  problem = "not in a process forked from the one that connected";
  return false;
}

// The service, with a session for secrets opened; null with the reason when there is none.
SecretService* OpenService(std::string& problem) {
  if (!InProcessThatConnected(problem) || !SessionBus(problem)) return nullptr;
  GError* raw = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw);
  ErrorPointer error(raw);
  if (service == nullptr) {
    problem = "no Secret Service: " + LibraryMessage(error.get(), "unknown error");
    return nullptr;
  }
  g_dbus_proxy_set_default_timeout(G_DBUS_PROXY(service), kCallTimeoutMilliseconds);
  return service;
}

std::string Attribute(GHashTable* attributes, const char* name) {
  const auto* value = static_cast<const char*>(g_hash_table_lookup(attributes, name));
  return value != nullptr ? value : "";
}

bool Search(SecretService* service, const std::string& server, GList*& items) {
  // No schema: entries saved before the schema's name was stored with them match as well.
  GHashTable* query = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(query, const_cast<char*>("protocol"), const_cast<char*>(kProtocol));
  g_hash_table_insert(query, const_cast<char*>("server"), const_cast<char*>(server.c_str()));
  GError* raw = nullptr;
  // Without SECRET_SEARCH_UNLOCK: a locked collection is skipped, never a prompt.
  items = secret_service_search_sync(
      service, nullptr, query,
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr, &raw);
  ErrorPointer error(raw);
  g_hash_table_unref(query);
  return error == nullptr;
}

std::vector<KeyringEntry> Entries(GList* items) {
  std::vector<KeyringEntry> entries;
  for (GList* node = items; node != nullptr; node = node->next) {
    auto* item = static_cast<SecretItem*>(node->data);
    if (secret_item_get_locked(item)) continue;
    SecretValue* value = secret_item_get_secret(item);
    if (value == nullptr) continue;
    GHashTable* attributes = secret_item_get_attributes(item);
    KeyringEntry entry;
    entry.share = Attribute(attributes, "object");
    entry.credentials.user = Attribute(attributes, "user");
    entry.credentials.domain = Attribute(attributes, "domain");
    gsize length = 0;
    const gchar* secret = secret_value_get(value, &length);
    entry.credentials.password.Assign(std::string_view(secret, length));
    g_hash_table_unref(attributes);
    secret_value_unref(value);
    // An entry without a user name cannot open a share: the library would send the login name
    // with someone else's password.
    if (!entry.credentials.user.empty()) entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace

KeyringAnswer Keyring::Find(const std::string& server) {
  std::lock_guard lock(mutex_);
  KeyringAnswer answer;
  // A service that was restarted since the last call no longer knows the session that the
  // shared proxy holds: the proxy is dropped and the search made once more.
  for (int attempt = 0; attempt < 2; ++attempt) {
    answer = KeyringAnswer{};
    SecretService* service = OpenService(answer.problem);
    if (service == nullptr) return answer;
    answer.reachable = true;
    GList* items = nullptr;
    const bool searched = Search(service, server, items);
    if (searched) {
      answer.entries = Entries(items);
      g_list_free_full(items, g_object_unref);
    }
    g_object_unref(service);
    if (searched) return answer;
    secret_service_disconnect();
  }
  return answer;
}

std::string Keyring::Store(const std::string& server, const std::string& share,
                           const Credentials& credentials) {
  std::lock_guard lock(mutex_);
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("protocol"), const_cast<char*>(kProtocol));
  g_hash_table_insert(attributes, const_cast<char*>("server"), const_cast<char*>(server.c_str()));
  g_hash_table_insert(attributes, const_cast<char*>("user"),
                      const_cast<char*>(credentials.user.c_str()));
  if (!credentials.domain.empty())
    g_hash_table_insert(attributes, const_cast<char*>("domain"),
                        const_cast<char*>(credentials.domain.c_str()));
  if (!share.empty())
    g_hash_table_insert(attributes, const_cast<char*>("object"), const_cast<char*>(share.c_str()));
  // The label that file managers show for an SMB password.
  const std::string label = "smb://" + credentials.user + "@" + server + "/" + share;
  SecretValue* value = secret_value_new(credentials.password.Data(),
                                        static_cast<gssize>(credentials.password.Size()),
                                        "text/plain");
  std::string problem;
  for (int attempt = 0; attempt < 2; ++attempt) {
    SecretService* service = OpenService(problem);
    if (service == nullptr) break;
    GError* raw = nullptr;
    const gboolean stored = secret_service_store_sync(
        service, SECRET_SCHEMA_COMPAT_NETWORK, attributes, SECRET_COLLECTION_DEFAULT, label.c_str(),
        value, nullptr, &raw);
    ErrorPointer error(raw);
    g_object_unref(service);
    if (stored) {
      problem.clear();
      break;
    }
    problem = "the keyring did not store it: " + LibraryMessage(error.get(), "unknown error");
    secret_service_disconnect();
  }
  secret_value_unref(value);
  g_hash_table_unref(attributes);
  return problem;
}

}  // namespace platform
