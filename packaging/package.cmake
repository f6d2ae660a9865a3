# SPDX-License-Identifier: Apache-2.0
# Install rules and the Debian package. scripts/package builds the package in
# a Release tree of its own; `cmake --install` works from any build tree.

include(GNUInstallDirs)

set(OSTREL_PACKAGE_NAME brivane-ostrel)
set(OSTREL_PACKAGE_VERSION 1.0.0)
set(OSTREL_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${OSTREL_PACKAGE_NAME})
set(OSTREL_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(OSTREL_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)

# Directories as Debian expects them whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(OSTREL_PROGRAMS brivane-ostrel brivane-ostrel-inspect)

# Manual pages, the changelog and the README are installed gzipped, without a
# name or a time stamp in the gzip header, as Debian wants them.
find_program(OSTREL_GZIP gzip REQUIRED)
file(MAKE_DIRECTORY ${OSTREL_PACKAGING_OUT})
set(OSTREL_GZIPPED)
function(ostrel_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "\"$1\" -9nc \"$2\" >\"$3\"" sh ${OSTREL_GZIP} ${source} ${output}
    DEPENDS ${source} VERBATIM)
  set(OSTREL_GZIPPED ${OSTREL_GZIPPED} ${output} PARENT_SCOPE)
endfunction()

foreach(program ${OSTREL_PROGRAMS})
  set(page ${OSTREL_PACKAGING_OUT}/${program}.1.gz)
  ostrel_gzip(${OSTREL_PACKAGING_DIR}/${program}.1 ${page})
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # strip keeps the compilers' banners (.comment), which Debian's packages drop.
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\" COMMAND_ERROR_IS_FATAL ANY)
  endif()")
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${OSTREL_PACKAGING_DIR}/completion.bash
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions RENAME ${program})
endforeach()

ostrel_gzip(${OSTREL_PACKAGING_DIR}/changelog ${OSTREL_PACKAGING_OUT}/changelog.gz)
ostrel_gzip(${CMAKE_SOURCE_DIR}/README.md ${OSTREL_PACKAGING_OUT}/README.md.gz)
install(FILES ${OSTREL_PACKAGING_DIR}/copyright ${OSTREL_PACKAGING_OUT}/changelog.gz
              ${OSTREL_PACKAGING_OUT}/README.md.gz
        DESTINATION ${OSTREL_DOC_DIR})
# An example of the inspector's configuration, to copy to /etc/brivane-ostrel.
install(FILES ${OSTREL_PACKAGING_DIR}/inspect.conf DESTINATION ${OSTREL_DOC_DIR}/examples)
# The JSON Schemas of the inspector's findings document (-format json) and
# of its fleet document, for the programs that read them.
install(FILES ${CMAKE_SOURCE_DIR}/docs/findings-1.schema.json ${CMAKE_SOURCE_DIR}/docs/fleet-1.schema.json ${CMAKE_SOURCE_DIR}/docs/compare-1.schema.json
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/${OSTREL_PACKAGE_NAME})

# Everything the package holds, so that scripts/package builds only this and
# not the tests.
add_custom_target(programs ALL DEPENDS ${OSTREL_GZIPPED})
add_dependencies(programs ${OSTREL_PROGRAMS})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${OSTREL_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${OSTREL_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR Kelmora)
set(CPACK_PACKAGE_CONTACT "Kelmora <packages@kelmora.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "PostgreSQL health data collector")
# CPack keeps the line breaks of the description; Debian wants lines under 80
# columns.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "brivane-ostrel reads the system catalogs, statistics views and settings of a\n"
  "PostgreSQL server (version 10 or later) in a read-only session, never table\n"
  "data, and saves them to one JSON file that can be read before anything\n"
  "leaves the machine. On request it uploads that file to the Brivane Ostrel\n"
  "analysis service by Kelmora, which answers with a score.\n\n"
  "brivane-ostrel-inspect shows the findings of such a file offline, in the\n"
  "terminal or as a self-contained HTML page.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://kelmora.example/brivane-ostrel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded only for an upload, so dpkg-shlibdeps cannot see it; 7.85.0 brought
# the newest call the upload makes (CURLOPT_PROTOCOLS_STR).
# passwd: useradd makes the system user where systemd-sysusers is missing.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.85.0), passwd")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(${OSTREL_PACKAGING_DIR}/systemd/units.cmake)
include(CPack)
