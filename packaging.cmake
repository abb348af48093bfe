# Installing (cmake --install) and the Debian package (cpack -G DEB).
include(GNUInstallDirs)
install(TARGETS quellix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES docs/quellix.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES demo/quellix.ini demo/quellix.ctl demo/WHO.ANS
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_PACKAGE_NAME quellix)
set(CPACK_PACKAGE_CONTACT "QUELLIX sysops <sysop@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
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
endif()
