# SPDX-License-Identifier: GPL-3.0-or-later
# DNS-SD asks avahi-daemon through its client library. The replies of WS-Discovery peers are
# read with expat, which no header of this layer shows to the layers above.
pkg_check_modules(AVAHI_CLIENT REQUIRED IMPORTED_TARGET avahi-client)
pkg_check_modules(EXPAT REQUIRED IMPORTED_TARGET expat)
target_link_libraries(tollvane_discovery PUBLIC PkgConfig::AVAHI_CLIENT PRIVATE PkgConfig::EXPAT)
# The directory of a domain: DNS SRV through the C library's resolver, LDAP with SASL GSSAPI
# (the user's Kerberos ticket) through OpenLDAP's client library. Like avahi, only the network
# helper (and the tests of this layer) link them: the dialog's process never maps libldap.
pkg_check_modules(LDAP REQUIRED IMPORTED_TARGET ldap)
target_link_libraries(tollvane_discovery PUBLIC PkgConfig::LDAP resolv)
