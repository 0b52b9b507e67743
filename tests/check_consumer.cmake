# Builds tests/consumer against rlearray the way another project does, runs
# it, and checks that the embedding reruns exactly when it must, refuses a
# file that does not pack leaving nothing behind, and refuses names that are
# not C identifiers or collide, unknown options and bad alignments. Run with
# -DWORK=<new folder> and one of
#   -DBUILD=<build dir>      installs that build into WORK/prefix and uses the package,
#   -DPREFIX=<prefix>        uses the package installed there,
#   -DSUBPROJECT=<checkout>  adds the checkout with add_subdirectory;
# optionally -DGENERATOR=<generator>, -DC_COMPILER=<compiler> and
# -DLINKER_FLAGS=<flags> for the consumer's build. Removes WORK afterwards.
cmake_minimum_required(VERSION 3.25)

function(fail why)
  file(REMOVE_RECURSE ${WORK})
  message(FATAL_ERROR "${why}")
endfunction()

# Runs a command that must succeed; its output lands in `output`.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(failed)
    fail("failed: ${ARGN}\n${out}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

# Builds the consumer and checks that exactly the converters named after
# `situation` ran; each says so in its own words.
set(rlearray_says "Input size:")
set(rawarray_says "Done.")
function(build_expecting situation)
  run(${CMAKE_COMMAND} --build ${WORK}/build)
  foreach(converter rlearray rawarray)
    string(FIND "${output}" "${${converter}_says}" at)
    if(converter IN_LIST ARGN AND at EQUAL -1)
      fail("${situation}: ${converter} did not run:\n${output}")
    elseif(NOT converter IN_LIST ARGN AND NOT at EQUAL -1)
      fail("${situation}: ${converter} ran:\n${output}")
    endif()
  endforeach()
endfunction()

file(REMOVE_RECURSE ${WORK})
# A copy of the consumer, so that touching its inputs leaves the checkout alone.
set(source ${WORK}/consumer)
file(COPY ${CMAKE_CURRENT_LIST_DIR}/consumer/ DESTINATION ${source})
if(DEFINED BUILD)
  set(PREFIX ${WORK}/prefix)
  run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX})
endif()
if(DEFINED SUBPROJECT)
  set(take_in -DRLEARRAY_SOURCE_DIR=${SUBPROJECT})
  set(converters ${WORK}/build/rlearray)
else()
  set(take_in -DCMAKE_PREFIX_PATH=${PREFIX})
  set(converters ${PREFIX}/bin)
endif()
set(options ${take_in})
if(GENERATOR)
  list(APPEND options -G ${GENERATOR})
endif()
if(C_COMPILER)
  list(APPEND options -DCMAKE_C_COMPILER=${C_COMPILER})
endif()
if(LINKER_FLAGS)
  list(APPEND options -DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS})
endif()
run(${CMAKE_COMMAND} -S ${source} -B ${WORK}/build ${options})

build_expecting("first build" rlearray rawarray)
run(${WORK}/build/consumer ${source}/packed/banner.txt ${source}/raw/motto.txt)
run(${WORK}/build/headers)
build_expecting("unchanged rebuild")
# The stale output is still there: a converter that found it would refuse.
file(TOUCH ${source}/packed/banner.txt)
build_expecting("packed input changed" rlearray)
file(TOUCH ${converters}/rawarray)
build_expecting("rawarray changed" rawarray)
run(${WORK}/build/consumer ${source}/packed/banner.txt ${source}/raw/motto.txt)

execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/build --target unpackable
                RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(FIND "${output}" "Store data without rle instead." advice)
if(NOT failed OR advice EQUAL -1)
  fail("packing a file that does not pack did not fail with rlearray's advice:\n${output}")
endif()
# Nothing half made stays behind for the next build to take.
file(GLOB left ${WORK}/build/embedded/unpackable/motto.* ${WORK}/build/embedded/unpackable/.converting-*)
if(left)
  fail("the failed conversion left ${left}")
endif()

# Each refused call stops the configure with its own message.
set(refused twice digit_first keyword upper_case constant unknown_option alignment)
set(messages
    "raw_embed: consumer already embeds an array named banner"
    "raw_embed: the name \"2motto\" is not a C identifier"
    "raw_embed: the name \"static\" is not a C identifier"
    "raw_embed: the array MOTTO and the array motto of consumer would both be MOTTO in upper case"
    "raw_embed: the array banner_unpacked and the array banner of consumer would both be BANNER_UNPACKED_SIZE"
    "raw_embed: unknown argument COMPRESSED"
    "raw_embed: ALIGN 12 is not a power of two")
foreach(case message IN ZIP_LISTS refused messages)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${source} -B ${WORK}/refused-${case} ${options} -DREFUSED=${case}
                  RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
  # The message may be wrapped across lines.
  string(REGEX REPLACE "[ \n]+" " " output "${output}")
  string(FIND "${output}" "${message}" refusal)
  if(NOT failed OR refusal EQUAL -1)
    fail("${case} was not refused with \"${message}\":\n${output}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
