# A cross build that takes rlearray in (add_subdirectory, FetchContent) runs
# the programs (rlearray, rawarray, rlearray-embed) on the build machine and
# compiles only the unpacker for its target: it needs no C++ compiler for
# the target. The programs come from an installation named by
# RLEARRAY_HOST_CONVERTERS_DIR or, by default, from a build of this checkout
# with the build machine's compiler, kept in the build tree and brought up
# to date by every build.
#
# Sets rlearray_converters_from_host; when it is true, this file has defined
# the programs' targets, and the caller adds the unpacker and the functions.
include_guard(DIRECTORY)

if(CMAKE_CROSSCOMPILING AND NOT PROJECT_IS_TOP_LEVEL)
  set(rlearray_converters_from_host TRUE)
else()
  set(rlearray_converters_from_host FALSE)
  return()
endif()

set(RLEARRAY_HOST_CONVERTERS_DIR "" CACHE PATH
    "Folder holding rlearray, rawarray and rlearray-embed built for the build machine (default: build them from this checkout)")
# A list: several options go separated by ;, e.g. -DCMAKE_CXX_COMPILER=clang++;-DCMAKE_CXX_FLAGS=-O1
set(RLEARRAY_HOST_CMAKE_ARGS "" CACHE STRING
    "Options for configuring the programs' build for the build machine, separated by ; (e.g. -DCMAKE_CXX_COMPILER=clang++;-DCMAKE_CXX_FLAGS=-O1)")
set(rlearray_host_programs rlearray rawarray rlearray-embed)

if(CMAKE_HOST_WIN32)
  set(host_suffix .exe)
else()
  set(host_suffix "")
endif()

if(RLEARRAY_HOST_CONVERTERS_DIR)
  set(host_bindir ${RLEARRAY_HOST_CONVERTERS_DIR})
  foreach(program IN LISTS rlearray_host_programs)
    if(NOT EXISTS ${host_bindir}/${program}${host_suffix})
      set(why "")
      if(program STREQUAL "rlearray-embed")
        set(why " (it comes with rlearray 1.1 and later, which the embedding functions need)")
      endif()
      message(FATAL_ERROR "RLEARRAY_HOST_CONVERTERS_DIR: there is no ${program}${host_suffix} in ${host_bindir}${why}")
    endif()
  endforeach()
  unset(host_build)
else()
  include(ExternalProject)
  set(host_prefix ${CMAKE_CURRENT_BINARY_DIR}/host-converters)
  set(host_bindir ${host_prefix}/bin)
  set(host_build rlearray_host_converters)
  # A multi-config generator builds the one configuration whose programs
  # land in host_bindir; make's own build step shares the parent's jobs.
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config)
    set(host_build_command BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --config Release)
  else()
    set(host_build_command "")
  endif()
  # The build for the build machine is this project at the top level, with
  # nothing but the converters wanted from it.
  ExternalProject_Add(${host_build}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    PREFIX ${host_prefix}
    BINARY_DIR ${host_prefix}/build
    CMAKE_ARGS --no-warn-unused-cli
               -DCMAKE_TOOLCHAIN_FILE=
               -DCMAKE_BUILD_TYPE=Release
               -DCMAKE_RUNTIME_OUTPUT_DIRECTORY_RELEASE=${host_bindir}
               -DRLEARRAY_TESTS=OFF -DRLEARRAY_INSTALL=OFF
               ${RLEARRAY_HOST_CMAKE_ARGS}
    ${host_build_command}
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${host_bindir}/rlearray${host_suffix} ${host_bindir}/rawarray${host_suffix}
                     ${host_bindir}/rlearray-embed${host_suffix}
    INSTALL_COMMAND ""
    TEST_COMMAND ""
    USES_TERMINAL_BUILD ON)
endif()

foreach(program IN LISTS rlearray_host_programs)
  add_executable(rlearray::${program} IMPORTED GLOBAL)
  set_target_properties(rlearray::${program} PROPERTIES
                        IMPORTED_LOCATION ${host_bindir}/${program}${host_suffix})
  if(DEFINED host_build)
    # rle_embed makes its conversions wait for this build.
    set_target_properties(rlearray::${program} PROPERTIES RLEARRAY_BUILT_BY ${host_build})
  endif()
endforeach()
