# The build step behind rle_embed and raw_embed: runs the converter, then
# turns its text into NAME.h, NAME.array.c and NAME.c (see RleEmbed.cmake).
# Run with -DCONVERTER=<program> -DKIND=<rle_embed|raw_embed> -DINPUT=<file>
# -DNAME=<name> -DFOLDER=<folder> [-DEMULATOR=<command line that runs the
# converter>] [-DALIGN=<bytes>] [-DSECTION=<section>].
#
# The converter writes into a folder of its own; the three files appear only
# once all of them are complete, and a failure leaves none of them.
cmake_minimum_required(VERSION 3.25)

set(header ${FOLDER}/${NAME}.h)
set(definition ${FOLDER}/${NAME}.array.c)
set(included ${FOLDER}/${NAME}.c)
set(staging ${FOLDER}/.converting-${NAME})
set(converted ${staging}/${NAME}.c)
set(outputs ${header} ${definition} ${included})

function(fail why)
  file(REMOVE ${outputs})
  file(REMOVE_RECURSE ${staging})
  message(FATAL_ERROR "${KIND}: ${why}")
endfunction()

# A build has no terminal to answer the overwrite question, so the stale
# output goes first.
file(REMOVE ${outputs})
file(REMOVE_RECURSE ${staging})
file(MAKE_DIRECTORY ${staging})
get_filename_component(converter_name ${CONVERTER} NAME_WE)
execute_process(COMMAND ${EMULATOR} ${CONVERTER} ${INPUT} ${converted} ${NAME} RESULT_VARIABLE failed)
if(failed)
  fail("${converter_name} failed on ${INPUT}, so ${NAME}.h and ${NAME}.array.c were not made")
endif()

file(READ ${converted} text)
set(opening "static unsigned char ${NAME}[]={\n")
set(closing "\n};\n")
string(LENGTH "${opening}" opening_length)
string(LENGTH "${closing}" closing_length)
string(LENGTH "${text}" text_length)
math(EXPR body_length "${text_length} - ${opening_length} - ${closing_length}")
string(SUBSTRING "${text}" 0 ${opening_length} found_opening)
if(body_length LESS 0 OR NOT found_opening STREQUAL opening)
  fail("${converter_name} wrote no array named ${NAME} into ${converted}")
endif()
string(SUBSTRING "${text}" ${opening_length} ${body_length} values)
# Every value is followed by a comma, and nothing else has one.
string(REPLACE "," "" digits "${values}")
string(LENGTH "${digits}" digits_length)
math(EXPR size "${body_length} - ${digits_length}")

string(TOUPPER ${NAME} upper)
get_filename_component(input_name ${INPUT} NAME)
set(constants "/* The number of values in ${NAME}. */\n#define ${upper}_SIZE ${size}\n")
if(KIND STREQUAL "rle_embed")
  # The length in the packed array's header: 4 bytes, least significant first.
  if(NOT values MATCHES "^([0-9]+),([0-9]+),([0-9]+),([0-9]+),")
    fail("${converter_name} wrote no length header into ${converted}")
  endif()
  math(EXPR unpacked "${CMAKE_MATCH_1} + (${CMAKE_MATCH_2} << 8) + (${CMAKE_MATCH_3} << 16) + (${CMAKE_MATCH_4} << 24)")
  string(APPEND constants "/* The number of bytes it unpacks to. */\n#define ${upper}_UNPACKED_SIZE ${unpacked}\n")
  set(what "packed from ${input_name} by rlearray")
else()
  set(what "the bytes of ${input_name}, by rawarray")
endif()

# Where the array lies: read-only memory by default, program memory on AVR
# unless a section is named; the same words in the declaration and the
# definition, which the compiler holds to agree.
set(attributes "")
if(ALIGN)
  list(APPEND attributes "aligned(${ALIGN})")
endif()
if(SECTION)
  list(APPEND attributes "section(\"${SECTION}\")")
endif()
set(before "")
if(attributes)
  list(JOIN attributes ", " attributes)
  string(APPEND before "#if defined(__GNUC__)\n__attribute__((${attributes}))\n#else\n"
                       "#error \"${NAME}: ALIGN and SECTION need a GNU-compatible compiler (GCC, Clang)\"\n#endif\n")
endif()
if(SECTION)
  set(after "")
else()
  set(after "\n#ifdef __AVR__\n    PROGMEM\n#endif\n")
endif()
set(note "/* ${NAME}: ${what}. Made by the build: do not edit. */\n")

set(header_text "${note}#ifndef RLEARRAY_EMBEDDED_${upper}_H
#define RLEARRAY_EMBEDDED_${upper}_H

${constants}
#ifdef __AVR__
/* In program memory: read with pgm_read_byte, memcpy_P or rle_unpack_P. */
#include <avr/pgmspace.h>
#endif

#ifdef __cplusplus
extern \"C\" {
#endif

${before}extern const unsigned char ${NAME}[${upper}_SIZE]${after};

#ifdef __cplusplus
}
#endif

#endif
")
set(definition_text "${note}#include \"${NAME}.h\"

${before}const unsigned char ${NAME}[${upper}_SIZE]${after}={\n")
set(included_text "${note}/* The array is defined once, in ${NAME}.array.c, which the build compiles in;
 * this file, for sources that take it in with #include \"${NAME}.c\", declares it. */
#include \"${NAME}.h\"
")

# Written beside the converter's text, then moved in place together.
file(WRITE ${staging}/${NAME}.h "${header_text}")
file(WRITE ${staging}/${NAME}.c.in "${included_text}")
file(WRITE ${staging}/${NAME}.array.c "${definition_text}")
file(APPEND ${staging}/${NAME}.array.c "${values}${closing}")
file(RENAME ${staging}/${NAME}.array.c ${definition})
file(RENAME ${staging}/${NAME}.c.in ${included})
file(RENAME ${staging}/${NAME}.h ${header})
file(REMOVE_RECURSE ${staging})
