# Installing (cmake --install) and the Debian package (cpack -G DEB).
include(GNUInstallDirs)
install(TARGETS quellix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The simulated BBS, to try the door without a BBS.
install(PROGRAMS $<TARGET_FILE:concord-sim> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME quellix-try-bbs)
set(QUELLIX_MAINTAINER "QUELLIX developers <quellix@example.org>" CACHE STRING
  "the package's maintainer, name <address>")

# Debian's layout: the man page and the changelog gzipped, the copyright file
# in the machine-readable format.
set(doc_build ${CMAKE_BINARY_DIR}/packaging)
configure_file(packaging/changelog.in ${doc_build}/changelog @ONLY)
configure_file(packaging/copyright.in ${doc_build}/copyright @ONLY)
add_custom_command(OUTPUT ${doc_build}/quellix.1.gz ${doc_build}/quellix-try-bbs.1.gz ${doc_build}/changelog.gz
  COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/docs/quellix.1 > ${doc_build}/quellix.1.gz
  COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/docs/quellix-try-bbs.1 > ${doc_build}/quellix-try-bbs.1.gz
  COMMAND gzip -9nc ${doc_build}/changelog > ${doc_build}/changelog.gz
  DEPENDS docs/quellix.1 docs/quellix-try-bbs.1 ${doc_build}/changelog VERBATIM)
add_custom_target(quellix_docs ALL DEPENDS ${doc_build}/quellix.1.gz ${doc_build}/quellix-try-bbs.1.gz
  ${doc_build}/changelog.gz)

install(FILES ${doc_build}/quellix.1.gz ${doc_build}/quellix-try-bbs.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md ${doc_build}/copyright ${doc_build}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES demo/quellix.ini demo/quellix.ctl demo/WHO.ANS
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES demo/guest/DOOR.SYS DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/guest)

set(CPACK_PACKAGE_NAME quellix)
set(CPACK_PACKAGE_CONTACT "${QUELLIX_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "A door that a multi-node bulletin board system starts on one node for one"
  "caller. It shows who is online on which node and what each caller is"
  "doing, shows a caller's profile from the BBS's user base, and sends"
  "one-line messages between nodes."
  "."
  "The caller's line may be a serial port (through a FOSSIL, the built-in"
  "UART driver or a DigiBoard-style driver), a telnet socket, standard input"
  "and output, or a DOOR32.SYS handle. The sysop's console mirrors every"
  "screen with a status line and the caller's time limit.")
# The door stripped, its debug symbols in a package of their own
# (quellix-dbgsym, a .ddeb beside the .deb; CPack needs file and objcopy).
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_PACKAGE_INSTALL_DIRECTORY /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The door links libstdc++ and ncursesw; dpkg-shlibdeps is not needed for that.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6, libncursesw6, libtinfo6, libtelnet2, zlib1g")
include(CPack)

# The sanitizers' build links their run-time libraries: not a package to ship.
if(QUELLIX_TESTS AND NOT QUELLIX_SANITIZE)
  add_test(NAME package_install_remove
    COMMAND ${CMAKE_SOURCE_DIR}/tools/package_check ${CMAKE_BINARY_DIR})
  # As a user runs it: Debian's user PATH has no sbin directories.
  set_tests_properties(package_install_remove PROPERTIES ENVIRONMENT "PATH=/usr/local/bin:/usr/bin:/bin")
endif()
