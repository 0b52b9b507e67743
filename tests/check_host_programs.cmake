# A cross build given RLEARRAY_HOST_CONVERTERS_DIR that holds the converters
# of an older installation, without rlearray-embed, stops at the configure
# with a message that names the missing program. Run with -DWORK=<new folder>
# -DSOURCE=<checkout> -DRLEARRAY=<program> -DRAWARRAY=<program>.
file(REMOVE_RECURSE ${WORK})
file(COPY ${RLEARRAY} ${RAWARRAY} DESTINATION ${WORK}/bin)
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE}/tests/firmware/cortex-m3 -B ${WORK}/build
                        -DCMAKE_TOOLCHAIN_FILE=${SOURCE}/tests/firmware/cortex-m3/toolchain.cmake
                        -DRLEARRAY_SOURCE_DIR=${SOURCE} -DRLEARRAY_HOST_CONVERTERS_DIR=${WORK}/bin
                RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(REMOVE_RECURSE ${WORK})
string(REGEX REPLACE "[ \n]+" " " output "${output}")
string(FIND "${output}" "RLEARRAY_HOST_CONVERTERS_DIR: there is no rlearray-embed in ${WORK}/bin" named)
if(NOT failed OR named EQUAL -1)
  message(FATAL_ERROR "the configure did not stop naming the missing rlearray-embed:\n${output}")
endif()
