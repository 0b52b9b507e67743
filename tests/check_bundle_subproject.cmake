# Bundles in projects that add this checkout with add_subdirectory: a
# project without C builds tests/bundle_consumer, whose definitions it then
# compiles as C++, and runs it; where avr-gcc is found, the AVR bundle
# firmware links, and pushed past the first 64 KiB of flash it fails the
# build with the check made after linking. Run with -DWORK=<new folder>,
# -DSOURCE=<checkout> and -DBUILD=<build dir>, whose programs the AVR build
# takes from an installation in WORK. Removes WORK afterwards.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/check_common.cmake)

file(REMOVE_RECURSE ${WORK})
run(${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/bundle_consumer -B ${WORK}/cxx -DCONSUMER_LANGUAGES=CXX
    -DRLEARRAY_SOURCE_DIR=${SOURCE})
run(${CMAKE_COMMAND} --build ${WORK}/cxx --parallel 6)
run(${WORK}/cxx/show_bundles)
if(NOT output MATCHES "^a.txt 6 alpha\n")
  fail("the C++ project's bundles printed\n${output}")
endif()

find_program(avr_gcc avr-gcc)
if(NOT avr_gcc)
  message(STATUS "no avr-gcc: the AVR firmware is not built")
  file(REMOVE_RECURSE ${WORK})
  return()
endif()
run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/prefix)
set(firmware ${CMAKE_CURRENT_LIST_DIR}/firmware)
foreach(filler OFF ON)
  set(build ${WORK}/avr-${filler})
  run(${CMAKE_COMMAND} -S ${firmware}/avr-bundle -B ${build} -DCMAKE_TOOLCHAIN_FILE=${firmware}/avr/toolchain.cmake
      -DRLEARRAY_SOURCE_DIR=${SOURCE} -DRLEARRAY_HOST_CONVERTERS_DIR=${WORK}/prefix/bin -DFLASH_FILLER=${filler})
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${build} RESULT_VARIABLE failed OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  string(REGEX REPLACE "[ \n]+" " " output "${output}")
  if(filler STREQUAL "OFF" AND failed)
    fail("the AVR bundle firmware did not build as a subproject's:\n${output}")
  elseif(filler STREQUAL "ON" AND (NOT failed OR NOT output MATCHES "beyond the first 64 KiB"))
    fail("the AVR bundle beyond 64 KiB of flash was not refused by the check after linking:\n${output}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
