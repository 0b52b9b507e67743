# The Arduino library of the unpacker, in the 1.5 layout, made from this
# repository's own sources (target arduino-library, part of every native
# build that installs): library.properties, src/ with the unpacker's C
# sources and header (those installed in share/rlearray/, less assembly),
# and examples/, whose sketches get their arrays from this build's
# rlearray-embed. Gives the folder rlearray/ and rlearray-arduino-VERSION.zip
# (for the IDE's "Add .ZIP Library") in arduino/ under the binary folder, and
# installs the folder in share/arduino/libraries/, where Debian's Arduino
# IDE finds its libraries, and the zip beside the sources in share/rlearray/.
# Included by the top-level CMakeLists.txt after PackageFiles.cmake, which
# sets rlearray_unpacker_files.
#
# The examples' arrays are made by running rlearray-embed, so a cross build
# that cannot run it makes no Arduino library.
if(CMAKE_CROSSCOMPILING)
  return()
endif()

set(arduino_root ${PROJECT_BINARY_DIR}/arduino)
set(arduino_dir ${arduino_root}/rlearray)
set(arduino_zip ${arduino_root}/rlearray-arduino-${PROJECT_VERSION}.zip)
# The library manager shows this address; whoever publishes the library sets it.
set(RLEARRAY_URL "https://example.org/rlearray" CACHE STRING "The project's address, in the Arduino library's url")
configure_file(arduino/library.properties.in ${arduino_dir}/library.properties @ONLY)
set(arduino_files ${arduino_dir}/library.properties)

# Copies a file of the repository into the library at build time.
function(_rlearray_arduino_copy source destination)
  add_custom_command(OUTPUT ${destination}
                     COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/${source} ${destination}
                     DEPENDS ${PROJECT_SOURCE_DIR}/${source} VERBATIM)
  set(arduino_files ${arduino_files} ${destination} PARENT_SCOPE)
endfunction()

# Arduino compiles every C and C++ file of src/ for the board chosen;
# assembly for one machine has no place there.
foreach(file IN LISTS rlearray_unpacker_files)
  if(NOT file MATCHES "\\.[sS]$")
    cmake_path(GET file FILENAME name)
    _rlearray_arduino_copy(${file} ${arduino_dir}/src/${name})
  endif()
endforeach()

# The sketches and their inputs, which stay beside them so that a user can
# make the arrays again as the sketch's comment says.
file(GLOB_RECURSE example_files RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/arduino/examples/*)
foreach(file IN LISTS example_files)
  cmake_path(RELATIVE_PATH file BASE_DIRECTORY arduino OUTPUT_VARIABLE in_library)
  _rlearray_arduino_copy(${file} ${arduino_dir}/${in_library})
endforeach()

# Each sketch's arrays, written into its folder, where the IDE compiles them.
set(screen_dir ${arduino_dir}/examples/ScreenChecksum)
add_custom_command(OUTPUT ${screen_dir}/screen.h ${screen_dir}/screen.array.c
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${screen_dir}
                   COMMAND rlearray-embed --packed --form=string -o ${screen_dir}
                           ${PROJECT_SOURCE_DIR}/arduino/examples/ScreenChecksum/screen.bin screen
                   DEPENDS ${PROJECT_SOURCE_DIR}/arduino/examples/ScreenChecksum/screen.bin rlearray-embed
                   VERBATIM)
set(texts_source ${PROJECT_SOURCE_DIR}/arduino/examples/BundleLookup/texts)
set(texts_dir ${arduino_dir}/examples/BundleLookup)
file(GLOB texts_inputs CONFIGURE_DEPENDS ${texts_source}/*)
add_custom_command(OUTPUT ${texts_dir}/texts.h ${texts_dir}/texts.array.c
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${texts_dir}
                   COMMAND rlearray-embed --bundle=texts --auto --form=list -o ${texts_dir}
                           --directory=${texts_source}
                   DEPENDS ${texts_inputs} rlearray-embed
                   VERBATIM)
list(APPEND arduino_files ${screen_dir}/screen.h ${screen_dir}/screen.array.c ${texts_dir}/texts.h
     ${texts_dir}/texts.array.c)

add_custom_command(OUTPUT ${arduino_zip}
                   COMMAND ${CMAKE_COMMAND} -E rm -f ${arduino_zip}
                   COMMAND ${CMAKE_COMMAND} -E tar cf ${arduino_zip} --format=zip rlearray
                   WORKING_DIRECTORY ${arduino_root}
                   DEPENDS ${arduino_files}
                   COMMENT "Making the Arduino library rlearray-arduino-${PROJECT_VERSION}.zip" VERBATIM)
add_custom_target(arduino-library ALL DEPENDS ${arduino_zip})

install(DIRECTORY ${arduino_dir} DESTINATION ${CMAKE_INSTALL_DATADIR}/arduino/libraries)
install(FILES ${arduino_zip} DESTINATION ${CMAKE_INSTALL_DATADIR}/rlearray)
