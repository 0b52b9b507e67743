# Embedding files in a program as C arrays, at build time:
#
#   rle_embed(TARGET <target> INPUT <file> NAME <name> [ALIGN <bytes>] [SECTION <section>])
#       packs INPUT with rlearray
#   raw_embed(TARGET <target> INPUT <file> NAME <name> [ALIGN <bytes>] [SECTION <section>])
#       stores it as it is with rawarray
#
# Each call writes, into a folder of the binary directory that it adds to
# TARGET's include path:
#   NAME.h        for any number of TARGET's sources: the declaration
#                 `extern const unsigned char NAME[NAME_SIZE]` and, with NAME
#                 in upper case, NAME_SIZE (the number of values) and, from
#                 rle_embed, NAME_UNPACKED_SIZE (the length in its header);
#   NAME.array.c  the one definition, compiled into TARGET;
#   NAME.c        the header again, for sources that #include "NAME.c".
# The array is const, so it stays in read-only memory (.rodata, or the flash
# of a microcontroller); on AVR it goes to program memory (PROGMEM), read with
# the _P functions. ALIGN (a power of two) aligns it, SECTION puts it in a
# linker section of that name instead (GNU-compatible compilers and MSVC).
# A packed array is unpacked with rle_unpack (link rlearray::rle_unpack).
# Call them in the directory that defines TARGET, as often as it has files.
# The conversion reruns only when INPUT or the converter changed.
#
# The converters are the targets rlearray::rlearray and rlearray::rawarray:
# built by this project (for the build machine when the including project
# cross-compiles), or imported by find_package(rlearray); never a program
# found on PATH. When INPUT does not pack, rle_embed fails the build with
# rlearray's "Store data without rle instead.", and raw_embed is what that
# message points to. A converter that fails leaves none of the three files.
include_guard(GLOBAL)
# rle_bundle(): many files at once, found by name.
include(${CMAKE_CURRENT_LIST_DIR}/RleBundle.cmake)
set_property(GLOBAL PROPERTY RLEARRAY_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/RleEmbedGenerate.cmake)

function(rle_embed)
  _rlearray_embed(rle_embed rlearray::rlearray "Packing" ${ARGN})
endfunction()

function(raw_embed)
  _rlearray_embed(raw_embed rlearray::rawarray "Storing" ${ARGN})
endfunction()

function(_rlearray_embed caller converter verb)
  set(usage "Usage: ${caller}(TARGET <target> INPUT <file> NAME <name> [ALIGN <bytes>] [SECTION <section>])")
  cmake_parse_arguments(PARSE_ARGV 3 EMBED "" "TARGET;INPUT;NAME;ALIGN;SECTION" "")
  if(DEFINED EMBED_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${caller}: unknown argument ${EMBED_UNPARSED_ARGUMENTS}\n${usage}")
  endif()
  if(DEFINED EMBED_KEYWORDS_MISSING_VALUES)
    message(FATAL_ERROR "${caller}: ${EMBED_KEYWORDS_MISSING_VALUES} without a value\n${usage}")
  endif()
  if(NOT DEFINED EMBED_TARGET OR NOT DEFINED EMBED_INPUT OR NOT DEFINED EMBED_NAME)
    message(FATAL_ERROR "${usage}")
  endif()
  # The words C keeps for itself, from C89 to C23, which no array may be named.
  set(keywords
      auto break case char const continue default do double else enum extern float for goto if
      inline int long register restrict return short signed sizeof static struct switch typedef
      union unsigned void volatile while _Alignas _Alignof _Atomic _Bool _Complex _Generic
      _Imaginary _Noreturn _Static_assert _Thread_local alignas alignof bool constexpr false
      nullptr static_assert thread_local true typeof typeof_unqual _BitInt _Decimal128 _Decimal32
      _Decimal64)
  if(NOT EMBED_NAME MATCHES "^[A-Za-z_][A-Za-z0-9_]*$" OR EMBED_NAME IN_LIST keywords)
    message(FATAL_ERROR "${caller}: the name \"${EMBED_NAME}\" is not a C identifier "
                        "(letters, digits and _, not a digit first, not a keyword)")
  endif()
  if(DEFINED EMBED_ALIGN AND NOT EMBED_ALIGN MATCHES "^(1|2|4|8|16|32|64|128|256|512|1024|2048|4096)$")
    message(FATAL_ERROR "${caller}: ALIGN ${EMBED_ALIGN} is not a power of two from 1 to 4096")
  endif()
  if(DEFINED EMBED_SECTION AND NOT EMBED_SECTION MATCHES "^[A-Za-z0-9_.$]+$")
    message(FATAL_ERROR "${caller}: the section \"${EMBED_SECTION}\" is not a section name "
                        "(letters, digits, _, . and $)")
  endif()
  if(NOT TARGET ${EMBED_TARGET})
    message(FATAL_ERROR "${caller}: there is no target ${EMBED_TARGET}")
  endif()
  if(NOT TARGET ${converter})
    message(FATAL_ERROR "${caller}: there is no ${converter}; "
                        "find_package(rlearray) or add the rlearray project with add_subdirectory first")
  endif()

  # A second array of the same name would silently take the first one's
  # files; names that differ only in case would share their constants (and
  # their files, where case does not count).
  string(TOUPPER ${EMBED_NAME} upper)
  set(constants ${upper}_SIZE)
  if(caller STREQUAL "rle_embed")
    list(APPEND constants ${upper}_UNPACKED_SIZE)
  endif()
  get_target_property(names ${EMBED_TARGET} RLEARRAY_EMBEDDED_NAMES)
  if(EMBED_NAME IN_LIST names)
    message(FATAL_ERROR "${caller}: ${EMBED_TARGET} already embeds an array named ${EMBED_NAME}")
  endif()
  get_target_property(taken ${EMBED_TARGET} RLEARRAY_EMBEDDED_WORDS)
  foreach(word ${upper} ${constants})
    if(word IN_LIST taken)
      get_target_property(owner ${EMBED_TARGET} RLEARRAY_EMBEDDED_WORD_${word})
      message(FATAL_ERROR "${caller}: the array ${EMBED_NAME} and the array ${owner} of ${EMBED_TARGET} "
                          "would both be ${word} in upper case; rename one of them")
    endif()
  endforeach()
  set_property(TARGET ${EMBED_TARGET} APPEND PROPERTY RLEARRAY_EMBEDDED_NAMES ${EMBED_NAME})
  foreach(word ${upper} ${constants})
    set_property(TARGET ${EMBED_TARGET} APPEND PROPERTY RLEARRAY_EMBEDDED_WORDS ${word})
    set_property(TARGET ${EMBED_TARGET} PROPERTY RLEARRAY_EMBEDDED_WORD_${word} ${EMBED_NAME})
  endforeach()

  get_filename_component(input ${EMBED_INPUT} ABSOLUTE)
  # One folder per target, so that a target never takes in another's array.
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/embedded/${EMBED_TARGET})
  set(header ${folder}/${EMBED_NAME}.h)
  set(definition ${folder}/${EMBED_NAME}.array.c)
  set(included ${folder}/${EMBED_NAME}.c)
  get_property(script GLOBAL PROPERTY RLEARRAY_EMBED_SCRIPT)
  # A converter this build makes for its target (the project's own cross
  # builds) runs under the target's emulator; an imported one runs as it is.
  get_target_property(real_converter ${converter} ALIASED_TARGET)
  if(NOT real_converter)
    set(real_converter ${converter})
  endif()
  get_target_property(imported ${real_converter} IMPORTED)
  if(imported)
    set(emulator "")
  else()
    set(emulator "$<TARGET_PROPERTY:${real_converter},CROSSCOMPILING_EMULATOR>")
  endif()
  add_custom_command(OUTPUT ${header} ${definition} ${included}
    COMMAND ${CMAKE_COMMAND} -DCONVERTER=$<TARGET_FILE:${converter}> "-DEMULATOR=${emulator}" -DKIND=${caller}
            -DINPUT=${input} -DNAME=${EMBED_NAME} -DFOLDER=${folder}
            -DALIGN=${EMBED_ALIGN} -DSECTION=${EMBED_SECTION} -P ${script}
    DEPENDS ${input} ${converter} ${script}
    COMMENT "${verb} ${EMBED_INPUT} into ${EMBED_NAME}.h and ${EMBED_NAME}.array.c"
    VERBATIM)
  get_target_property(builder ${converter} RLEARRAY_BUILT_BY)
  if(builder)
    add_dependencies(${EMBED_TARGET} ${builder})
  endif()
  target_sources(${EMBED_TARGET} PRIVATE ${definition} ${header} ${included})
  set_source_files_properties(${header} ${included} PROPERTIES HEADER_FILE_ONLY ON)
  # A C++ project without C compiles the definition as C++: the declaration
  # it includes first gives it the same external C linkage.
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if(NOT C IN_LIST languages)
    set_source_files_properties(${definition} PROPERTIES LANGUAGE CXX)
  endif()
  target_include_directories(${EMBED_TARGET} PRIVATE ${folder})
endfunction()
