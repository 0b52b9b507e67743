# cmake -DCXX=<aarch64 g++> -DQEMU=<qemu-aarch64> -DSOURCE=<project> -DWORK=<folder>
#       -P check_aarch64_paths.cmake
#
# Builds the unpacker with its NEON path and fuzz_paths' checks, with the
# tests' plain decoder, for 64-bit ARM, statically, and runs them under qemu
# on the seeds and on made arrays.
# Everything goes into a fresh folder WORK, removed afterwards.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    file(REMOVE_RECURSE ${WORK})
    message(FATAL_ERROR "${ARGN} ended with ${status}:\n${output}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
run(${CXX} -x c -std=c90 -O2 -Wall -Wextra -Werror -c -o ${WORK}/rle_unpack.o ${SOURCE}/unpack/rle_unpack.c)
run(${CXX} -x c -std=c90 -O2 -Wall -Wextra -Werror -c -o ${WORK}/packed_format.o
    ${SOURCE}/tests/format/packed_format.c)
run(${CXX} -std=c++20 -O2 -Wall -Wextra -Werror -static -I ${SOURCE}/unpack -I ${SOURCE}/tests/format
    -o ${WORK}/unpack_paths ${SOURCE}/fuzz/fuzz_paths.cc ${SOURCE}/fuzz/replay_paths.cc ${WORK}/rle_unpack.o
    ${WORK}/packed_format.o)
file(GLOB seeds ${SOURCE}/fuzz/corpus/paths/* ${SOURCE}/fuzz/regressions/paths/*)
run(${QEMU} ${WORK}/unpack_paths ${seeds})
message("${output}")
file(REMOVE_RECURSE ${WORK})
