# cmake -DRLEARRAY=<program> -DMAKE_INPUTS=<program> -DMAKE_LZ4_ARRAYS=<program> -DCL65=<cl65>
#       -DSIM65=<sim65> -DSOURCES=<this folder> -DUNPACK=<unpack folder> -DWORK=<folder> -P check_6502.cmake
#
# Makes the inputs, packs each with rlearray into C source and as LZ4 arrays
# with liblz4 (make_lz4_arrays), compiles the
# driver with the unpacker for cc65's simulated 6502 and runs it in sim65,
# whose exit status is the verdict. Everything goes into a fresh folder WORK,
# removed afterwards.
function(fail message)
  file(REMOVE_RECURSE ${WORK})
  message(FATAL_ERROR "${message}")
endfunction()

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status
                  OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    fail("${ARGN} ended with ${status}:\n${output}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

run(${MAKE_INPUTS} ${WORK})
run(${MAKE_LZ4_ARRAYS} ${WORK})
foreach(name runs zeros mixed beyond_16_bits)
  run(${RLEARRAY} ${WORK}/${name}.bin ${WORK}/${name}.c ${name})
  # In read-only data, as a program for a small machine keeps them.
  file(READ ${WORK}/${name}.c text)
  string(REPLACE "static unsigned char" "static const unsigned char" text "${text}")
  file(WRITE ${WORK}/${name}.c "${text}")
endforeach()

# The C rle_unpack as rle_unpack_c, beside the assembly one, compiled as the
# benchmark measures it.
set(compile ${CL65} -t sim6502 -Oirs -I ${WORK} -I ${UNPACK} -c)
run(${compile} -o ${WORK}/unpack_6502.o ${SOURCES}/unpack_6502.c)
run(${compile} -o ${WORK}/test_inputs.o ${SOURCES}/test_inputs.c)
run(${compile} -Drle_unpack=rle_unpack_c -o ${WORK}/rle_unpack.o ${UNPACK}/rle_unpack.c)
run(${compile} -o ${WORK}/rle_unpack_6502.o ${UNPACK}/rle_unpack_6502.s)
run(${compile} -Drle_lz4_unpack=rle_lz4_unpack_c -o ${WORK}/rle_lz4_unpack.o ${UNPACK}/rle_lz4_unpack.c)
run(${compile} -o ${WORK}/rle_lz4_unpack_6502.o ${UNPACK}/rle_lz4_unpack_6502.s)
run(${CL65} -t sim6502 -o ${WORK}/unpack_6502 ${WORK}/unpack_6502.o ${WORK}/test_inputs.o ${WORK}/rle_unpack.o
    ${WORK}/rle_unpack_6502.o ${WORK}/rle_lz4_unpack.o ${WORK}/rle_lz4_unpack_6502.o)
run(${SIM65} ${WORK}/unpack_6502)
message("${output}")
file(REMOVE_RECURSE ${WORK})
