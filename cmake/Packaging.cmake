# What `cmake --install` puts where, and the Debian package CPack makes of it
# (scripts/package builds one from a Release build).
#
# The package is laid out the Debian way: programs in bin, compressed manual
# pages, the documentation folder named after the package, the example
# command file also where zob looks for one on a first run, and the systemd
# units for unattended runs (installed, never enabled by the package).

include(GNUInstallDirs)

set(ZOB_DOCDIR "${CMAKE_INSTALL_DATADIR}/doc/zob")
set(ZOB_DATADIR "${CMAKE_INSTALL_DATADIR}/zob")
# Always lib/systemd/system under the prefix (never the multiarch libdir):
# /usr/lib/systemd/system in the package, which systemd reads.
set(ZOB_SYSTEMD_UNITDIR "lib/systemd/system")

install(TARGETS zob zob-tape RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES demo/ZOB.CMD DESTINATION ${ZOB_DATADIR})
install(FILES demo/ZOB.CMD DESTINATION ${ZOB_DOCDIR}/examples)
install(FILES README.md dist/debian/copyright DESTINATION ${ZOB_DOCDIR})

# Manual pages and the Debian changelog are installed compressed with
# `gzip -9n` (no name or time stamp, so the same source gives the same bytes).
find_program(ZOB_GZIP gzip REQUIRED)
function(zob_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${source} ${output}
    DEPENDS ${source} VERBATIM)
endfunction()
set(ZOB_COMPRESSED_DIR ${CMAKE_BINARY_DIR}/compressed)
file(MAKE_DIRECTORY ${ZOB_COMPRESSED_DIR})
zob_gzip(${CMAKE_BINARY_DIR}/man/zob.1 ${ZOB_COMPRESSED_DIR}/zob.1.gz)
zob_gzip(${CMAKE_BINARY_DIR}/man/zob-tape.1 ${ZOB_COMPRESSED_DIR}/zob-tape.1.gz)
zob_gzip(${CMAKE_SOURCE_DIR}/dist/debian/changelog ${ZOB_COMPRESSED_DIR}/changelog.Debian.gz)
add_custom_target(zob_compressed_docs ALL DEPENDS
  ${ZOB_COMPRESSED_DIR}/zob.1.gz ${ZOB_COMPRESSED_DIR}/zob-tape.1.gz
  ${ZOB_COMPRESSED_DIR}/changelog.Debian.gz)
install(FILES ${ZOB_COMPRESSED_DIR}/zob.1.gz ${ZOB_COMPRESSED_DIR}/zob-tape.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${ZOB_COMPRESSED_DIR}/changelog.Debian.gz DESTINATION ${ZOB_DOCDIR})

# The units name the program by its installed path.
file(READ ${CMAKE_SOURCE_DIR}/dist/systemd/zob-backup.service ZOB_SERVICE_TEXT)
string(REPLACE "/usr/bin/zob" "${CMAKE_INSTALL_FULL_BINDIR}/zob" ZOB_SERVICE_TEXT "${ZOB_SERVICE_TEXT}")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/systemd/zob-backup.service CONTENT "${ZOB_SERVICE_TEXT}" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_SOURCE_DIR}/dist/systemd/zob-backup.service)
install(FILES ${CMAKE_BINARY_DIR}/systemd/zob-backup.service
              ${CMAKE_SOURCE_DIR}/dist/systemd/zob-backup.timer
        DESTINATION ${ZOB_SYSTEMD_UNITDIR})

# The Debian package. The version is the program's, with Debian revision 1
# (dist/debian/changelog starts with the same version).
set(ZOB_DEBIAN_REVISION 1)
file(STRINGS ${CMAKE_SOURCE_DIR}/dist/debian/changelog ZOB_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT ZOB_CHANGELOG_TOP MATCHES "^zob \\(${PROJECT_VERSION}-${ZOB_DEBIAN_REVISION}\\) ")
  message(FATAL_ERROR "dist/debian/changelog must start with the entry for "
                      "${PROJECT_VERSION}-${ZOB_DEBIAN_REVISION}")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zob)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Spoolwise maintainers <maintainers@users.noreply.c-seed-8b12368e.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen text-mode back-up manager that rotates tape sets")
# CPack puts the summary first and indents the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"zob is a full-screen back-up manager for 80 x 25 terminals. It does not
write tapes itself: it runs the tape program named in its command file,
ZOB.CMD, once for every drive, reads back what that program left on its
screen and on the disks, and keeps a history that rotates you through up to
seven numbered tape sets plus a Modified Files tape, verifying one set in
rotation. Its exit status names the set written, so scripts can act on it.
It can also run unattended from a systemd timer or cron.

zob-tape is the tape program that comes with it: it backs drives up with
GNU tar onto a tape drive (through mt-st) or onto a directory of cartridge
files, and verifies, lists and restores them.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ZOB_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# tar is essential, so only a version is worth depending on: --warning and
# its keywords, which zob-tape passes, came with GNU tar 1.23.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "tar (>= 1.23), mt-st")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_ZOB_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/StripPackageBinaries.cmake)
include(CPack)

# The package test builds the package with scripts/package in a folder of its
# own inside this build, and runs as one test so the package is built once.
if(ZOB_TESTS AND TARGET GTest::gtest)
  set(ZOB_PACKAGE_JOBS 6)
  add_executable(test_package tests/package/package_test.cpp tests/e2e/harness.cpp)
  target_include_directories(test_package PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_package PRIVATE zob_console PkgConfig::VTERM Threads::Threads
                        GTest::gtest GTest::gtest_main)
  target_compile_definitions(test_package PRIVATE
    ZOB_BINARY="$<TARGET_FILE:zob>" ZOB_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    ZOB_MAN_DIR="${CMAKE_BINARY_DIR}/man"
    ZOB_PACKAGE_BUILD_DIR="${CMAKE_BINARY_DIR}/package"
    ZOB_PACKAGE_VERSION="${PROJECT_VERSION}-${ZOB_DEBIAN_REVISION}"
    ZOB_PACKAGE_JOBS=${ZOB_PACKAGE_JOBS})
  add_test(NAME package COMMAND test_package)
  set_tests_properties(package PROPERTIES TIMEOUT 300 PROCESSORS ${ZOB_PACKAGE_JOBS} LABELS package)
endif()
