# The Debian package: cpack -G DEB in a build folder makes
# mnemovar_VERSION_ARCH.deb with the programs, the manual pages, the sample,
# the copyright, the changelog and the README. Included before the programs'
# folders, so that the build flags below reach them.

# Debian's build flags, hardening included (fortify, stack protector, relro,
# bindnow), as dpkg-buildflags gives them; the package preset turns them on
# with CMAKE_BUILD_TYPE None, so that they are the only ones.
option(MNEMOVAR_DEBIAN_BUILDFLAGS "Build with the flags of dpkg-buildflags, hardening=+all" OFF)
if(MNEMOVAR_DEBIAN_BUILDFLAGS)
  find_program(DPKG_BUILDFLAGS dpkg-buildflags)
  if(NOT DPKG_BUILDFLAGS)
    message(FATAL_ERROR "MNEMOVAR_DEBIAN_BUILDFLAGS needs dpkg-buildflags (Debian package dpkg-dev)")
  endif()
  foreach(flags CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${DPKG_BUILDFLAGS} --get ${flags}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE debian_${flags} OUTPUT_STRIP_TRAILING_WHITESPACE
      COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  string(APPEND CMAKE_CXX_FLAGS " ${debian_CPPFLAGS} ${debian_CXXFLAGS}")
  string(APPEND CMAKE_EXE_LINKER_FLAGS " ${debian_LDFLAGS}")
endif()

# The Maintainer field and the changelog's signature. Empty: DEBFULLNAME and
# DEBEMAIL, as Debian's own tools take them, when DEBEMAIL is set.
set(MNEMOVAR_MAINTAINER "" CACHE STRING
    "The package's maintainer, \"Name <address>\" (default: DEBFULLNAME <DEBEMAIL>, or the mnemovar developers)")
if(MNEMOVAR_MAINTAINER)
  set(CPACK_PACKAGE_CONTACT "${MNEMOVAR_MAINTAINER}")
elseif("$ENV{DEBEMAIL}" MATCHES "<")
  set(CPACK_PACKAGE_CONTACT "$ENV{DEBEMAIL}")
elseif(NOT "$ENV{DEBEMAIL}" STREQUAL "")
  set(CPACK_PACKAGE_CONTACT "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
  set(CPACK_PACKAGE_CONTACT "the mnemovar developers <dev@mnemovar.invalid>")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mnemovar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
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
# Then the staged files take Debian's form (debian_files.cmake); the names
# below are what that script reads.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/debian_files.cmake)
set(CPACK_MNEMOVAR_STRIP ${CMAKE_STRIP})
set(CPACK_MNEMOVAR_DOCDIR ${CMAKE_INSTALL_DOCDIR})
set(CPACK_MNEMOVAR_MANDIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_MNEMOVAR_BINDIR ${CMAKE_INSTALL_BINDIR})
include(CPack)
