# SPDX-License-Identifier: GPL-3.0-or-later
# DNS-SD asks avahi-daemon through its client library. The replies of WS-Discovery peers are
# read with expat, which no header of this layer shows to the layers above.
pkg_check_modules(AVAHI_CLIENT REQUIRED IMPORTED_TARGET avahi-client)
pkg_check_modules(EXPAT REQUIRED IMPORTED_TARGET expat)
target_link_libraries(tollvane_discovery PUBLIC PkgConfig::AVAHI_CLIENT PRIVATE PkgConfig::EXPAT)
