# The installed CMake package beyond its exported targets: the files the
# package's functions need, the unpacker's sources for cross builds, where
# everything lies relative to the package, and the version check. Included
# by the top-level CMakeLists.txt with package_dir set.
include(CMakePackageConfigHelpers)

# The unpacker's sources and its header together, so that a cross build
# compiles them for its target with nothing else of the build machine's
# include folder on its path. The Arduino library (ArduinoLibrary.cmake)
# takes its sources from the same list.
set(rlearray_unpacker_files unpack/rle_unpack.c unpack/rle_unpack_P.c unpack/rle_lz4_unpack.c
                            unpack/rle_lz4_unpack_P.c unpack/rle_asset.c unpack/rle_asset_P.c
                            unpack/rle_unpack_6502.s unpack/rle_lz4_unpack_6502.s unpack/rle_unpack.h)
install(FILES ${rlearray_unpacker_files} DESTINATION ${CMAKE_INSTALL_DATADIR}/rlearray)

# The package finds the prefix from its own folder, as the pkg-config file does.
cmake_path(RELATIVE_PATH CMAKE_INSTALL_PREFIX BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX}/${package_dir}
           OUTPUT_VARIABLE prefix_from_package_dir)
file(WRITE ${PROJECT_BINARY_DIR}/rlearrayLayout.cmake
     "# Where the installation's parts lie, from the package's folder.\n"
     "get_filename_component(_rlearray_prefix \"\${CMAKE_CURRENT_LIST_DIR}/${prefix_from_package_dir}\" ABSOLUTE)\n"
     "set(_rlearray_bindir \"\${_rlearray_prefix}/${CMAKE_INSTALL_BINDIR}\")\n"
     "set(_rlearray_sourcedir \"\${_rlearray_prefix}/${CMAKE_INSTALL_DATADIR}/rlearray\")\n")

# SameMajorVersion. The converters run on the build machine and the unpacker
# comes as source for a cross build, so a cross build of any pointer size
# takes the package; a native build links the installed library and needs
# this build's pointer size.
set(version_file ${PROJECT_BINARY_DIR}/rlearrayConfigVersion.cmake)
write_basic_package_version_file(${version_file} COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
math(EXPR pointer_bits "${CMAKE_SIZEOF_VOID_P} * 8")
file(APPEND ${version_file} "
# A native build links the installed unpacker library, built for ${pointer_bits}-bit pointers.
if(NOT CMAKE_CROSSCOMPILING AND NOT \"\${CMAKE_SIZEOF_VOID_P}\" STREQUAL \"\"
   AND NOT CMAKE_SIZEOF_VOID_P STREQUAL \"${CMAKE_SIZEOF_VOID_P}\")
  set(PACKAGE_VERSION \"\${PACKAGE_VERSION} (${pointer_bits}bit)\")
  set(PACKAGE_VERSION_UNSUITABLE TRUE)
endif()
")

install(FILES cmake/rlearrayConfig.cmake cmake/RleEmbed.cmake cmake/RleBundle.cmake cmake/RleEmbedForm.cmake cmake/RleBundleFlashCheck.cmake
              cmake/RleUnpackLibrary.cmake ${PROJECT_BINARY_DIR}/rlearrayLayout.cmake ${version_file}
        DESTINATION ${package_dir})
