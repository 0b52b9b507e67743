# Run by CPack in the staged /usr tree before it builds the package:
# gzip-compresses the manual pages and adds the copyright file (machine-
# readable, from LICENSE) and the compressed changelog.
set(usr ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(docs ${usr}/share/doc/${CPACK_PACKAGE_NAME})
find_program(GZIP gzip REQUIRED)

# -n leaves out the name and time stamp, so the same tree gives the same package.
function(compress file)
  execute_process(COMMAND ${GZIP} -9nf ${file} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

file(GLOB manual_pages ${usr}/share/man/man*/*)
foreach(page IN LISTS manual_pages)
  compress(${page})
endforeach()

file(MAKE_DIRECTORY ${docs})
file(COPY_FILE ${CPACK_RLEARRAY_SOURCE_DIR}/cmake/deb/changelog ${docs}/changelog)
compress(${docs}/changelog)

# The holder and the terms from LICENSE; the terms indented by one space,
# an empty line as " .".
file(READ ${CPACK_RLEARRAY_SOURCE_DIR}/LICENSE license)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)\n\n(.*)" found "${license}")
if(NOT found)
  message(FATAL_ERROR "LICENSE has no copyright line followed by the terms")
endif()
set(holder ${CMAKE_MATCH_1})
string(STRIP "${CMAKE_MATCH_2}" terms)
string(REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REPLACE "\n" "\n " terms "${terms}")
file(WRITE ${docs}/copyright "\
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${CPACK_PACKAGE_NAME}

Files: *
Copyright: ${holder}
License: Expat

License: Expat
 ${terms}
")
file(CHMOD ${docs}/copyright ${docs}/changelog.gz PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
