# SPDX-License-Identifier: Apache-2.0
# Nightly collection under systemd: the template units (one instance a
# server of the connection service file, which also removes its old
# snapshots), their system user, and the maintainer scripts that create the
# user.
set(OSTREL_UNITS_DIR ${CMAKE_CURRENT_LIST_DIR})
install(FILES ${OSTREL_UNITS_DIR}/brivane-ostrel@.service ${OSTREL_UNITS_DIR}/brivane-ostrel@.timer
        DESTINATION lib/systemd/system)
install(FILES ${OSTREL_UNITS_DIR}/sysusers.conf DESTINATION lib/sysusers.d RENAME brivane-ostrel.conf)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${OSTREL_UNITS_DIR}/postinst ${OSTREL_UNITS_DIR}/postrm)
