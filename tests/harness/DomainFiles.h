// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

// The configuration files of the domain lab (tests/harness/DomainLab): every path in them lies
// below the directory each is given, so that the saved domain can be restored anywhere.
namespace smbtest {

// The lab's krb5.conf: the realm, its KDC found through the DC's DNS, the DNS domain mapped to
// the realm; defaultCache, when given, as default_ccache_name, and extra lines in [libdefaults].
std::string LabKrb5Config(const std::string& defaultCache, const std::string& extra = {});

// The client's ~/.smb/smb.conf: libsmbclient's state below home, no NetBIOS.
std::string ClientSambaConfiguration(const std::string& home);

// The DC's smb.conf and the member's, both hardened as an office domain is (Kerberos only,
// signing mandatory, no NetBIOS), with their shares.
std::string DcConfiguration(const std::string& dc);
std::string MemberConfiguration(const std::string& member);

// nss_wrapper's passwd and group for the member, naming the lab's user by the Unix id that the
// member's idmap gives her RID.
void WriteMemberAccounts(const std::string& member, const std::string& rid);

}  // namespace smbtest
