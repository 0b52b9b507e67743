# cmake -DPROGRAM=<program> -DEXPECTED=<file> -DWORK=<folder> -P check_output.cmake
#
# Runs PROGRAM and fails unless its standard output equals EXPECTED byte for
# byte. The output goes to a fresh folder WORK, removed afterwards.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${PROGRAM} OUTPUT_FILE ${WORK}/output RESULT_VARIABLE status)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/output ${EXPECTED} RESULT_VARIABLE differs)
file(REMOVE_RECURSE ${WORK})
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ended with ${status}")
endif()
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "the output of ${PROGRAM} differs from ${EXPECTED}")
endif()
