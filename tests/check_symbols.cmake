# Fails when the program holds any of the symbols named.
# Run with -DNM=<nm> -DPROGRAM=<program> -DABSENT=<symbol>[,<symbol>...].
execute_process(COMMAND ${NM} -P ${PROGRAM} RESULT_VARIABLE failed OUTPUT_VARIABLE symbols ERROR_VARIABLE symbols)
if(failed)
  message(FATAL_ERROR "${NM} failed on ${PROGRAM}: ${symbols}")
endif()
string(REPLACE "," ";" ABSENT "${ABSENT}")
foreach(symbol IN LISTS ABSENT)
  if(symbols MATCHES "(^|\n)${symbol} ")
    message(FATAL_ERROR "${PROGRAM} holds ${symbol}, which it never calls")
  endif()
endforeach()
