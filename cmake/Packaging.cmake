# What `cmake --install` puts on a machine, and the Debian package CPack
# makes of it (`cmake --build build --target package`).
#
#   <prefix>/bin/kro-install, kro-quarantine
#   <prefix>/lib/kro-scan/        kro-scan, kro-tool, its six names, kro-wwiv5-event,
#                                 kro-status-event
#   <prefix>/share/man/man1/      kro-scan.1.gz, kro-install.1.gz, kro-quarantine.1.gz
#   <prefix>/share/kro-scan/signatures/   the one-signature test database
#   <prefix>/share/doc/kro-scan/  the set-up page, the copyright and the changelog
#   /etc/kro-scan/clamd.conf      the board's own clamd (a conffile)
#   /lib/systemd/system/kro-scan-clamd.service   its unit, shipped disabled
#
# The last two are absolute: SCAN and the unit name /etc/kro-scan/clamd.conf
# whatever the prefix. Install with DESTDIR to stage them elsewhere.
#
# Included after every add_subdirectory, so that every target exists here.

set(kroscan_libexec_dir lib/kro-scan)
set(kroscan_conf_dir /etc/kro-scan)
set(kroscan_unit_dir /lib/systemd/system)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS kro-scan kro-tool kro-wwiv5-event kro-status-event RUNTIME DESTINATION ${kroscan_libexec_dir})
install(TARGETS kro-install kro-quarantine RUNTIME DESTINATION bin)

# The adapters answer to the name they are started by: six links to one
# program. Relative links, so that a staged tree (DESTDIR) is whole.
foreach(name IN LISTS kroscan_tool_names)
    install(CODE "
        set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${kroscan_libexec_dir}/${name}\")
        file(REMOVE \"\${link}\")
        file(CREATE_LINK kro-tool \"\${link}\" SYMBOLIC)
        list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${link}\")
        message(STATUS \"Installing: \${link} -> kro-tool\")")
endforeach()

# Man pages, compressed as Debian wants them (-n: no name or time inside,
# so that two builds give the same bytes).
find_program(KROSCAN_GZIP gzip REQUIRED)
set(kroscan_man_pages kro-scan.1 kro-install.1 kro-quarantine.1)
set(kroscan_man_built "")
foreach(page IN LISTS kroscan_man_pages)
    set(KROSCAN_VERSION ${PROJECT_VERSION})
    configure_file(${PROJECT_SOURCE_DIR}/packaging/man/${page}
                   ${PROJECT_BINARY_DIR}/packaging/man/${page} @ONLY)
    set(compressed ${PROJECT_BINARY_DIR}/packaging/man/${page}.gz)
    add_custom_command(OUTPUT ${compressed}
        COMMAND ${KROSCAN_GZIP} -9 -n -f -k ${PROJECT_BINARY_DIR}/packaging/man/${page}
        DEPENDS ${PROJECT_BINARY_DIR}/packaging/man/${page}
        COMMENT "Compressing the man page ${page}")
    list(APPEND kroscan_man_built ${compressed})
    string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${page})
    install(FILES ${compressed} DESTINATION share/man/man${section})
endforeach()
add_custom_target(kro-man-pages ALL DEPENDS ${kroscan_man_built})

install(FILES ${PROJECT_SOURCE_DIR}/tools/signatures/kro-test.hdb
              ${PROJECT_SOURCE_DIR}/tools/signatures/README.md
        DESTINATION share/kro-scan/signatures)
install(FILES ${PROJECT_SOURCE_DIR}/docs/setup.md DESTINATION share/doc/kro-scan)

# The team's address, as the package, its copyright and its changelog give it.
set(KROSCAN_MAINTAINER "KRO-SCAN developers <kro-scan@kro-scan.org>")
# The copyright file as Debian wants it (machine-readable, the licence of
# LICENSE), and the changelog compressed as for a native package: the
# project packages itself, so the version has no Debian revision.
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/copyright.in
               ${PROJECT_BINARY_DIR}/packaging/debian/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in
               ${PROJECT_BINARY_DIR}/packaging/debian/changelog @ONLY)
set(kroscan_changelog ${PROJECT_BINARY_DIR}/packaging/debian/changelog.gz)
add_custom_command(OUTPUT ${kroscan_changelog}
    COMMAND ${KROSCAN_GZIP} -9 -n -f -k ${PROJECT_BINARY_DIR}/packaging/debian/changelog
    DEPENDS ${PROJECT_BINARY_DIR}/packaging/debian/changelog
    COMMENT "Compressing the Debian changelog")
add_custom_target(kro-changelog ALL DEPENDS ${kroscan_changelog})
install(FILES ${PROJECT_BINARY_DIR}/packaging/debian/copyright ${kroscan_changelog}
        DESTINATION share/doc/kro-scan)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/clamd.conf DESTINATION ${kroscan_conf_dir})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/kro-scan-clamd.service
        DESTINATION ${kroscan_unit_dir})

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kro-scan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "KRO-SCAN")
set(CPACK_PACKAGE_CONTACT "${KROSCAN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KROSCAN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "upload-file scanner for WWIV bulletin boards")
# CPack puts the summary first and indents these lines as Debian wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Run by the BBS after an upload, kro-scan tests each archive with its own
archiver, extracts and virus-scans it with ClamAV, tests nested archives,
stamps the board's comment into ARJ and ZIP archives and deletes other
boards' advertisement files, showing every step to the sysop and the caller.

The package holds the program, its tool adapters, kro-install, which puts
it on a board and checks it, kro-quarantine, for the uploads a board kept
back, and a clamd configuration of the board's own with its systemd unit,
kro-scan-clamd, shipped disabled.")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE kroscan_deb_arch
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT kroscan_deb_arch)
    set(kroscan_deb_arch amd64)
endif()
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${kroscan_deb_arch})
set(CPACK_DEBIAN_FILE_NAME "kro-scan_${PROJECT_VERSION}_${kroscan_deb_arch}.deb")
# What the adapters run, by their full paths: arj, unzip, lhasa, arc,
# lsar/unar (unar) and clamscan (clamav). clamdscan and clamd only serve
# the daemon route, which SCAN leaves for clamscan when they are missing,
# and clamav-daemon would start Debian's own daemon beside the board's.
# SCAN hashes with Nettle (libnettle8), which it loads by its soname, so
# dpkg-shlibdeps cannot see it: named here.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "arj, unzip, lhasa, unar, arc, clamav, libnettle8")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "clamav-daemon, clamdscan, clamav-freshclam")
# The C and C++ run-time versions come from dpkg-shlibdeps (dpkg-dev) where
# it is installed, else from the releases this was built on.
find_program(KROSCAN_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KROSCAN_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libc6 (>= 2.34), libgcc-s1, libstdc++6 (>= 12)")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/debian/conffiles
    ${PROJECT_SOURCE_DIR}/packaging/debian/postinst
    ${PROJECT_SOURCE_DIR}/packaging/debian/prerm
    ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Absolute destinations (/etc, /lib) need the staging of DESTDIR.
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
include(CPack)

# The installed layout, checked in a scratch DESTDIR by the test suite.
add_test(NAME packaging.installed_layout
         COMMAND bash ${PROJECT_SOURCE_DIR}/tests/packaging/installed_layout_tests.sh
                 ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
set_tests_properties(packaging.installed_layout PROPERTIES TIMEOUT 300)
