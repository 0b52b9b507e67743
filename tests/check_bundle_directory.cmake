# Builds tests/bundle_consumer against the installed package of a build and
# checks that a file added to, removed from or changed in the bundled folder,
# or a subfolder removed, is picked up by the next build without running
# CMake again, and that the build after each one does nothing; and that the
# bundles are in the form, alignment and section they asked for. Run with
# -DWORK=<new folder> -DBUILD=<build dir> and optionally -DGENERATOR=<generator>,
# -DC_COMPILER=<compiler> and -DLINKER_FLAGS=<flags>; removes WORK afterwards.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/check_common.cmake)

if(GENERATOR STREQUAL "Ninja Multi-Config")
  set(config_options --config Release)
  set(config_folder Release/)
else()
  set(config_options "")
  set(config_folder "")
endif()

# Builds, then runs the program and compares what it prints; the build
# after it must then have nothing to do.
function(expect situation expected)
  run(${CMAKE_COMMAND} --build ${WORK}/build ${config_options})
  run(${WORK}/build/${config_folder}show_bundles)
  if(NOT output STREQUAL expected)
    fail("${situation}: the program printed\n${output}\ninstead of\n${expected}")
  endif()
  if(GENERATOR MATCHES "Ninja")
    run(${CMAKE_COMMAND} --build ${WORK}/build ${config_options} -- -n)
    if(NOT output MATCHES "no work to do")
      fail("${situation}: the build after a complete one has work to do:\n${output}")
    endif()
  else()
    # The target's own Makefile: the top-level one always has work, its rules being phony.
    load_cache(${WORK}/build READ_WITH_PREFIX cache_ CMAKE_MAKE_PROGRAM)
    execute_process(COMMAND ${cache_CMAKE_MAKE_PROGRAM} -q -f CMakeFiles/show_bundles.dir/build.make show_bundles
                    WORKING_DIRECTORY ${WORK}/build RESULT_VARIABLE out_of_date OUTPUT_QUIET ERROR_QUIET)
    if(out_of_date)
      fail("${situation}: make -q takes show_bundles for out of date after a complete build")
    endif()
    run(${CMAKE_COMMAND} --build ${WORK}/build ${config_options})
    if(output MATCHES "Bundling|Building|Linking")
      fail("${situation}: the build after a complete one did something:\n${output}")
    endif()
  endif()
endfunction()

# The incbin bundle's bytes lie in its section, aligned as asked, and the
# folder's bundle is not in that form.
function(expect_placement)
  file(GLOB_RECURSE objects ${WORK}/build/*listed.array.c.o)
  file(GLOB_RECURSE other_objects ${WORK}/build/*assets.array.c.o)
  if(NOT objects OR NOT other_objects)
    fail("no object of the bundles in ${WORK}/build")
  endif()
  list(GET objects 0 object)
  list(GET other_objects 0 other_object)
  run(nm ${object})
  if(NOT output MATCHES "[rR] listed_bytes\n")
    fail("the bundle asked for in FORM incbin has no listed_bytes:\n${output}")
  endif()
  run(nm ${other_object})
  if(output MATCHES "assets_bytes")
    fail("the bundle in the default form came out in FORM incbin:\n${output}")
  endif()
  run(objdump -h ${object})
  if(NOT output MATCHES "\\.rodata\\.listed +[0-9a-f]+ +[0-9a-f]+ +[0-9a-f]+ +[0-9a-f]+ +2\\*\\*6")
    fail("the bundle's bytes are not in the section .rodata.listed, aligned to 64:\n${output}")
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
expect_placement()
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
file(REMOVE_RECURSE ${source}/assets/sub/new)
expect("a subfolder removed" "sub/b.txt 8 changed\n${listed}")
file(REMOVE_RECURSE ${WORK})
