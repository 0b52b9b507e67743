# The Debian package: `cpack --preset deb` after `cmake --workflow --preset release`
# makes rlearray_<version>_<arch>.deb, installing under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rlearray)
set(CPACK_PACKAGE_VENDOR "rlearray developers")
set(CPACK_PACKAGE_CONTACT "rlearray developers <rlearray@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert files to C arrays, run-length packed or as they are")
set(CPACK_PACKAGE_DESCRIPTION [=[
rlearray and rawarray turn a data file into C source declaring a static
unsigned char array, ready to be compiled into a program. rlearray packs
the bytes with a small run-length scheme behind a 4-byte length header and
refuses when packing does not pay; rawarray writes them as they are, of any
size.

For programs that embed packed arrays, the package also holds a small,
allocation-free unpacker in plain C89 (header, static library and source),
a CMake package with the build-time functions rle_embed and raw_embed, and
a pkg-config file.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What Debian wants beyond `cmake --install`: compressed manual pages, the
# copyright file and the changelog.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb/complete_staging.cmake)
set(CPACK_RLEARRAY_SOURCE_DIR ${PROJECT_SOURCE_DIR})
include(CPack)
