# SPDX-License-Identifier: GPL-3.0-or-later
# DNS-SD asks avahi-daemon through its client library.
pkg_check_modules(AVAHI_CLIENT REQUIRED IMPORTED_TARGET avahi-client)
target_link_libraries(tollvane_discovery PUBLIC PkgConfig::AVAHI_CLIENT)
