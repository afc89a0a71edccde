// SPDX-License-Identifier: GPL-3.0-or-later
#include "harness/DomainFiles.h"

#include <cstdlib>

#include "harness/DomainLab.h"
#include "support/TempDir.h"

namespace smbtest {
namespace {

// The member maps domain users to Unix ids by their RID; smbd looks the id up through NSS, which
// the lab answers with nss_wrapper instead of winbind's NSS module (that one edits the machine's
// nsswitch.conf).
constexpr int kMemberIdBase = 10000;

// Hardened as an office domain is: Kerberos only, signed, no NetBIOS.
constexpr const char* kHardened =
    "  disable netbios = yes\n  smb ports = 445\n  bind interfaces only = yes\n"
    "  ntlm auth = disabled\n  server signing = mandatory\n  load printers = no\n"
    "  disable spoolss = yes\n  log level = 1\n";

std::string StateDirectories(const std::string& base) {
  return "  pid directory = " + base + "/run\n  lock directory = " + base + "/lock\n  state directory = " + base +
         "/state\n  cache directory = " + base + "/cache\n  private dir = " + base + "/private\n  ncalrpc dir = " +
         base + "/ncalrpc\n";
}

}  // namespace

std::string LabKrb5Config(const std::string& defaultCache, const std::string& extra) {
  std::string text = std::string("[libdefaults]\n  default_realm = ") + DomainLab::kRealm +
                     "\n  dns_lookup_realm = false\n  dns_lookup_kdc = true\n" + extra;
  if (!defaultCache.empty()) text += "  default_ccache_name = " + defaultCache + "\n";
  text += std::string("[realms]\n  ") + DomainLab::kRealm + " = {\n    default_domain = " +
          DomainLab::kDnsDomain + "\n  }\n[domain_realm]\n  ." + DomainLab::kDnsDomain + " = " +
          DomainLab::kRealm + "\n  " + DomainLab::kDnsDomain + " = " + DomainLab::kRealm + "\n";
  return text;
}

std::string ClientSambaConfiguration(const std::string& home) {
  return std::string("[global]\n  workgroup = ") + DomainLab::kNetbiosDomain + "\n  realm = " + DomainLab::kRealm +
         "\n  lock directory = " + home + "/lock\n  cache directory = " + home + "/cache\n  state directory = " +
         home + "/state\n  private dir = " + home + "/private\n  disable netbios = yes\n  log level = 0\n";
}

std::string DcConfiguration(const std::string& dc) {
  return std::string("[global]\n  netbios name = ") + DomainLab::kDcShortName + "\n  workgroup = " +
         DomainLab::kNetbiosDomain + "\n  realm = " + DomainLab::kRealm +
         "\n  server role = active directory domain controller\n  interfaces = " + DomainLab::kDcAddress + "/24\n" +
         kHardened + StateDirectories(dc) + "  binddns dir = " + dc + "/bind-dns\n  idmap_ldb:use rfc2307 = yes\n" +
         "[sysvol]\n  path = " + dc + "/state/sysvol\n  read only = no\n" + "[netlogon]\n  path = " + dc +
         "/state/sysvol/" + DomainLab::kDnsDomain + "/scripts\n  read only = no\n" + "[Kerb]\n  path = " + dc +
         "/shares/Kerb\n  read only = yes\n" + "[Secure]\n  path = " + dc +
         "/shares/Secure\n  read only = yes\n  server smb encrypt = required\n" + "[dfs]\n  path = " + dc +
         "/shares/dfs\n  msdfs root = yes\n  read only = yes\n";
}

std::string MemberConfiguration(const std::string& member) {
  const std::string domain = DomainLab::kNetbiosDomain;
  return std::string("[global]\n  netbios name = ") + DomainLab::kMemberShortName + "\n  workgroup = " + domain +
         "\n  realm = " + DomainLab::kRealm + "\n  security = ads\n  interfaces = " + DomainLab::kMemberAddress +
         "/24\n" + kHardened + StateDirectories(member) +
         // The join writes its keytab here, not to /etc/krb5.keytab.
         "  kerberos method = dedicated keytab\n  dedicated keytab file = " + member + "/private/krb5.keytab\n" +
         "  idmap config * : backend = tdb\n  idmap config * : range = 3000-7999\n  idmap config " + domain +
         " : backend = rid\n  idmap config " + domain + " : range = " + std::to_string(kMemberIdBase) +
         "-999999\n  winbind use default domain = no\n[Files]\n  path = " + member +
         "/shares/Files\n  read only = yes\n";
}

void WriteMemberAccounts(const std::string& member, const std::string& rid) {
  const std::string id = std::to_string(kMemberIdBase + std::atoi(rid.c_str()));
  const std::string name = std::string(DomainLab::kNetbiosDomain) + "\\" + DomainLab::kUser;
  WriteWholeFile(member + "/passwd", "root:x:0:0:root:/root:/bin/false\n"
                                     "nobody:x:65534:65534:nobody:/nonexistent:/bin/false\n" +
                                         name + ":x:" + id + ":" + id + ":" + DomainLab::kUser +
                                         ":/nonexistent:/bin/false\n");
  WriteWholeFile(member + "/group", "root:x:0:\nnogroup:x:65534:\n" + name + ":x:" + id + ":\n");
}

}  // namespace smbtest
