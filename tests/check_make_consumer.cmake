# Builds tests/consumer with its Makefile, make and pkg-config alone,
# against the installed package of a build, and checks that the bundle of
# raw/ follows a file added, a hidden file added and a file removed, and
# that after each build make has nothing to do (make -q). Run with
# -DWORK=<new folder> -DBUILD=<build dir> -DMAKE=<make> and optionally
# -DC_COMPILER=<compiler> and -DLINKER_FLAGS=<flags>; removes WORK afterwards.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/check_common.cmake)

set(make ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${WORK}/prefix/lib/pkgconfig ${MAKE})
if(C_COMPILER)
  list(APPEND make CC=${C_COMPILER})
endif()
if(LINKER_FLAGS)
  list(APPEND make LDFLAGS=${LINKER_FLAGS})
endif()

# Builds, then checks the bundle's count and that make -q finds nothing to do.
function(expect situation count)
  run(${make} -C ${source})
  run(${source}/headers)
  file(STRINGS ${source}/texts.h counts REGEX "#define TEXTS_COUNT ")
  if(NOT counts STREQUAL "#define TEXTS_COUNT ${count}")
    fail("${situation}: the bundle of raw/ has ${counts} instead of ${count} files")
  endif()
  execute_process(COMMAND ${make} -q -C ${source} RESULT_VARIABLE out_of_date OUTPUT_QUIET ERROR_QUIET)
  if(out_of_date)
    fail("${situation}: make -q takes the consumer for out of date after a complete build")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
set(source ${WORK}/consumer)
file(COPY ${CMAKE_CURRENT_LIST_DIR}/consumer/ DESTINATION ${source})
run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/prefix)
expect("first build" 1)
file(WRITE ${source}/raw/second.txt "second\n")
expect("a file added" 2)
file(WRITE ${source}/raw/.hidden "hidden\n")
expect("a hidden file added" 2)
file(REMOVE ${source}/raw/second.txt)
expect("a file removed" 1)
file(REMOVE_RECURSE ${WORK})
