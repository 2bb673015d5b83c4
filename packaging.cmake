# The Debian package: cpack -G DEB in a build folder makes
# mnemovar_VERSION_ARCH.deb with the programs, the manual pages, the sample,
# the licence and the README.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mnemovar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "the mnemovar developers <mnemovar@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "drill yourself on your own questions and answers")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "mnemovar is a study aid from the MS-DOS days on a 25-row colour text screen:
type in pairs of a question and its exact answer, or load them from a .DTA
question file, and be drilled on them with three tries per question and a
running score. The pairs can be saved and printed. elitepitch switches an
Epson printer to Elite pitch (12 characters per inch).")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# lp, for the default printer route.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS cups-client)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# The install runs with the package's own prefix, so that the manual pages
# name the paths the package puts the files at.
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
include(CPack)
