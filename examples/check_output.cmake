# cmake -DPROGRAM=<program> -DEXPECTED=<file> -DWORK=<folder> [-DEMULATOR=<word|word...>] -P check_output.cmake
#
# Runs PROGRAM (through EMULATOR, its words separated by |, for a program
# built for another machine) and fails unless its standard output equals
# EXPECTED, line ends aside: a text stream on Windows ends lines in CR LF.
# The output goes to a fresh folder WORK, removed afterwards.
string(REPLACE "|" ";" emulator "${EMULATOR}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${emulator} ${PROGRAM} OUTPUT_FILE ${WORK}/output RESULT_VARIABLE status)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files --ignore-eol ${WORK}/output ${EXPECTED}
                RESULT_VARIABLE differs)
file(REMOVE_RECURSE ${WORK})
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ended with ${status}")
endif()
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "the output of ${PROGRAM} differs from ${EXPECTED}")
endif()
