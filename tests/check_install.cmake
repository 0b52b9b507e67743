# Installs the build into a fresh prefix, checks where every file lands, and
# removes the prefix again. Run with -DBUILD=<build dir> -DPREFIX=<new folder>.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
  message(FATAL_ERROR "cmake --install failed")
endif()
# -DLIBDIR=<the build's library folder> as well, and -DARDUINO_ZIP=<its name>
# where the build makes the Arduino library.
set(package ${LIBDIR}/cmake/rlearray)
if(ARDUINO_ZIP)
  set(arduino share/arduino/libraries/rlearray)
  set(arduino_files share/rlearray/${ARDUINO_ZIP} ${arduino}/library.properties ${arduino}/src/rle_unpack.h
                    ${arduino}/src/rle_unpack.c ${arduino}/src/rle_unpack_P.c ${arduino}/src/rle_asset.c
                    ${arduino}/src/rle_asset_P.c ${arduino}/examples/ScreenChecksum/screen.array.c
                    ${arduino}/examples/BundleLookup/texts.array.c)
endif()
foreach(file ${arduino_files} bin/rlearray bin/rawarray bin/rlearray-embed include/rle_unpack.h ${LIBDIR}/librle_unpack.a
             share/rlearray/rle_unpack.c share/rlearray/rle_unpack_P.c share/rlearray/rle_unpack_6502.s
             share/rlearray/rle_asset.c share/rlearray/rle_asset_P.c
             share/rlearray/rle_lz4_unpack.c share/rlearray/rle_lz4_unpack_P.c share/rlearray/rle_lz4_unpack_6502.s
             share/rlearray/rle_unpack.h share/man/man1/rlearray.1 share/man/man1/rawarray.1
             share/man/man1/rlearray-embed.1 ${package}/reserved_names.txt
             share/doc/rlearray/format.md
             ${package}/rlearrayConfig.cmake ${package}/rlearrayConfigVersion.cmake
             ${package}/rlearrayTargets.cmake ${package}/rlearrayLayout.cmake ${package}/RleEmbed.cmake
             ${package}/RleBundle.cmake ${package}/RleEmbedForm.cmake ${package}/RleBundleFlashCheck.cmake ${package}/RleUnpackLibrary.cmake ${LIBDIR}/pkgconfig/rle_unpack.pc)
  if(NOT EXISTS ${PREFIX}/${file})
    file(REMOVE_RECURSE ${PREFIX})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
