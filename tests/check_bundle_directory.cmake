# Builds tests/bundle_consumer against the installed package of a build and
# checks that a file added to, removed from or changed in the bundled folder
# is picked up by the next build without running CMake again. Run with
# -DWORK=<new folder> -DBUILD=<build dir> and optionally -DGENERATOR=<generator>,
# -DC_COMPILER=<compiler> and -DLINKER_FLAGS=<flags>; removes WORK afterwards.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/check_common.cmake)

# Builds, then runs the program and compares what it prints.
function(expect situation expected)
  run(${CMAKE_COMMAND} --build ${WORK}/build)
  run(${WORK}/build/show_bundles)
  if(NOT output STREQUAL expected)
    fail("${situation}: the program printed\n${output}\ninstead of\n${expected}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
set(source ${WORK}/consumer)
file(COPY ${CMAKE_CURRENT_LIST_DIR}/bundle_consumer/ DESTINATION ${source})
run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/prefix)
set(options -DCMAKE_PREFIX_PATH=${WORK}/prefix)
if(GENERATOR)
  list(APPEND options -G ${GENERATOR})
endif()
if(C_COMPILER)
  list(APPEND options -DCMAKE_C_COMPILER=${C_COMPILER})
endif()
if(LINKER_FLAGS)
  list(APPEND options -DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS})
endif()
run(${CMAKE_COMMAND} ${options} -S ${source} -B ${WORK}/build)

set(listed "one.txt 4 one\ntwo.txt 16 two two two two\nnote one\n")
expect("first build" "a.txt 6 alpha\nsub/b.txt 25 beta beta beta beta beta\n${listed}")
file(WRITE ${source}/assets/sub/new/c.txt "gamma\n")
expect("a file added in a new folder" "a.txt 6 alpha\nsub/b.txt 25 beta beta beta beta beta\nsub/new/c.txt 6 gamma\n${listed}")
file(REMOVE ${source}/assets/a.txt)
expect("a file removed" "sub/b.txt 25 beta beta beta beta beta\nsub/new/c.txt 6 gamma\n${listed}")
# A second later, so that the change shows in the file's time on every file system.
execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1)
file(WRITE ${source}/assets/sub/b.txt "changed\n")
expect("a file changed" "sub/b.txt 8 changed\nsub/new/c.txt 6 gamma\n${listed}")
file(WRITE ${source}/assets/ignored.tmp "excluded\n")
expect("an excluded file added" "sub/b.txt 8 changed\nsub/new/c.txt 6 gamma\n${listed}")
file(REMOVE_RECURSE ${WORK})
