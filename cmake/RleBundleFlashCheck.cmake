# The check rle_bundle() adds after linking an AVR firmware: every array,
# name and the table of the bundle NAME end within the first 64 KiB of
# flash, where the table's 16-bit pointers and pgm_read_byte reach; the
# linker itself truncates such pointers without a word. On failure the
# firmware is removed, so that no build goes on with it.
#
#   cmake -DNM=<nm> -DELF=<firmware> -DNAME=<bundle> -P RleBundleFlashCheck.cmake
execute_process(COMMAND ${NM} -P -S ${ELF} RESULT_VARIABLE failed OUTPUT_VARIABLE symbols ERROR_VARIABLE symbols)
if(failed)
  message(FATAL_ERROR "rle_bundle: ${NM} could not read ${ELF}: ${symbols}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
foreach(line IN LISTS lines)
  # name type address size, the numbers in hexadecimal.
  if(line MATCHES "^(${NAME}|${NAME}_(data|name)_[0-9]+|${NAME}_bytes|${NAME}_padding|${NAME}_no_name)(\\.[^ ]*)? [A-Za-z] ([0-9a-fA-F]+) ([0-9a-fA-F]+)")
    math(EXPR end "0x${CMAKE_MATCH_4} + 0x${CMAKE_MATCH_5}")
    if(end GREATER 65536)
      file(REMOVE ${ELF})
      math(EXPR end "${end}" OUTPUT_FORMAT HEXADECIMAL)
      message(FATAL_ERROR "rle_bundle: ${CMAKE_MATCH_1} of the bundle ${NAME} ends at ${end} of flash, "
                          "beyond the first 64 KiB that an AVR's 16-bit pointers reach; "
                          "make the bundle or the other data in flash smaller")
    endif()
  endif()
endforeach()
