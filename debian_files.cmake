# Run by cpack on the staged files before it packs them (CPACK_PRE_BUILD_SCRIPTS
# in packaging.cmake): the programs stripped as dh_strip strips them, the
# manual pages gzipped, the licence as copyright alone, and a changelog.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/${CPACK_MNEMOVAR_DOCDIR}")
if(NOT IS_DIRECTORY "${doc}")
  message(FATAL_ERROR "debian_files.cmake: no staged ${doc}")
endif()

function(run)
  execute_process(COMMAND ${ARGN} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# gzip -9n: the best compression, and no name or time stamp in the file.
function(gzip_best file)
  file(REMOVE "${file}.gz")
  run(gzip -9n "${file}")
endfunction()

file(GLOB programs "${root}/${CPACK_MNEMOVAR_BINDIR}/*")
foreach(program IN LISTS programs)
  run("${CPACK_MNEMOVAR_STRIP}" --remove-section=.comment --remove-section=.note
      --strip-unneeded "${program}")
endforeach()

file(GLOB pages "${root}/${CPACK_MNEMOVAR_MANDIR}/man*/*.[1-9]")
foreach(page IN LISTS pages)
  gzip_best("${page}")
endforeach()

file(RENAME "${doc}/LICENSE" "${doc}/copyright")

# A native package (the version has no Debian revision): its changelog is
# changelog.gz, in Debian's format, one entry for this version.
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)  # SOURCE_DATE_EPOCH if set
file(WRITE "${doc}/changelog"
"${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium

  * Version ${CPACK_PACKAGE_VERSION} of mnemovar and elitepitch, with their manual pages
    and the sample question file TALO.DTA.

 -- ${CPACK_PACKAGE_CONTACT}  ${date}
")
gzip_best("${doc}/changelog")

# Debian's modes, whatever the umask of the user who packs: 0755 for the
# folders and the programs, 0644 for the rest.
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${root}/*")
foreach(path IN LISTS staged ITEMS "${root}")
  get_filename_component(folder "${path}" DIRECTORY)
  if(IS_DIRECTORY "${path}" OR folder STREQUAL "${root}/${CPACK_MNEMOVAR_BINDIR}")
    file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                     WORLD_READ WORLD_EXECUTE)
  else()
    file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
endforeach()
