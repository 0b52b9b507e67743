# Embedding files in a program as C arrays, at build time:
#
#   rle_embed(TARGET <target> INPUT <file> NAME <name> [AUTO]
#             [FORM <list|string|incbin|embed>] [ALIGN <bytes>] [SECTION <section>])
#       packs INPUT (AUTO: packs it when that makes it smaller, else stores it as it is)
#   raw_embed(TARGET <target> INPUT <file> NAME <name>
#             [FORM <list|string|incbin|embed>] [ALIGN <bytes>] [SECTION <section>])
#       stores it as it is
# NUL_TERMINATED (either function) puts one 0 byte after bytes stored as they
# are, for text: NAME_SIZE does not count it, NAME_NUL_TERMINATED is 1.
#
# Each call runs rlearray-embed at build time, which writes into a folder of
# the binary directory that the call adds to TARGET's include path:
#   NAME.h        for any number of TARGET's sources: the declaration
#                 `extern const unsigned char NAME[NAME_SIZE]` and, with NAME
#                 in upper case, NAME_SIZE (the number of values) and, from
#                 rle_embed, NAME_UNPACKED_SIZE (the file's length) and
#                 NAME_PACKED (1, or 0 when AUTO stored it as it is);
#   NAME.array.c  the one definition, compiled into TARGET (NAME.bin beside
#                 it holds the packed bytes for FORM incbin, the stored
#                 bytes for FORM embed);
# and, written when the project is configured, NAME.c: the header again, for
# sources that #include "NAME.c".
#
# FORM is how the definition gives the bytes: `list` (a list of numbers, any
# C or C++ compiler), `string` (one string literal, much faster to compile;
# C only) or `incbin` (the assembler takes the file in, the fastest); string
# and incbin need a GNU-family compiler (GCC, Clang). The default is string
# where the definition is compiled as C by GCC or Clang, list elsewhere;
# incbin is only used when asked for. `embed` (C23's #embed of NAME.bin)
# needs a compiler that takes #embed, which the configure checks; it too is
# only used when asked for.
#
# The array is const, so it stays in read-only memory (.rodata, or the flash
# of a microcontroller); on AVR it goes to program memory (PROGMEM), read with
# the _P functions. ALIGN (a power of two) aligns it, SECTION puts it in a
# linker section of that name instead; both need a GNU-family compiler, and
# a call asking for them elsewhere stops the configure.
# A packed array is unpacked with rle_unpack (link rlearray::rle_unpack).
# Call them in the directory that defines TARGET, as often as it has files.
# The conversion reruns only when INPUT or the program changed, and a file
# whose content stays the same is not rewritten, so nothing recompiles.
# A multi-config generator keeps each configuration's files apart.
#
# The program is the target rlearray::rlearray-embed: built by this project
# (for the build machine when the including project cross-compiles), or
# imported by find_package(rlearray); never a program found on PATH. When
# INPUT does not pack, rle_embed fails the build with the program's message
# (AUTO or raw_embed store such a file). A failed run leaves no file behind.
include_guard(GLOBAL)
# rle_bundle(): many files at once, found by name.
include(${CMAKE_CURRENT_LIST_DIR}/RleBundle.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/RleEmbedForm.cmake)

# The names no array may take, shared with the program: beside this file in
# the installed package, in embed/ of a checkout.
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/reserved_names.txt)
  set(_rlearray_reserved_file ${CMAKE_CURRENT_LIST_DIR}/reserved_names.txt)
else()
  set(_rlearray_reserved_file ${CMAKE_CURRENT_LIST_DIR}/../embed/reserved_names.txt)
endif()
file(STRINGS ${_rlearray_reserved_file} _rlearray_reserved_lines)
set(_rlearray_reserved "")
foreach(_rlearray_line IN LISTS _rlearray_reserved_lines)
  string(STRIP "${_rlearray_line}" _rlearray_line)
  if(NOT _rlearray_line STREQUAL "" AND NOT _rlearray_line MATCHES "^#")
    list(APPEND _rlearray_reserved ${_rlearray_line})
  endif()
endforeach()
set_property(GLOBAL PROPERTY RLEARRAY_RESERVED_NAMES ${_rlearray_reserved})
unset(_rlearray_reserved_file)
unset(_rlearray_reserved_lines)
unset(_rlearray_reserved)
unset(_rlearray_line)

# Each function parses its own arguments, so that a path holding ; stays one.
function(rle_embed)
  cmake_parse_arguments(PARSE_ARGV 0 _RLEARRAY_EMBED "AUTO;NUL_TERMINATED" "TARGET;INPUT;NAME;FORM;ALIGN;SECTION" "")
  if(_RLEARRAY_EMBED_AUTO)
    set(storage --auto)
    set(verb Embedding)
  else()
    set(storage --packed)
    set(verb Packing)
  endif()
  _rlearray_embed(rle_embed "[AUTO] " ${verb})
endfunction()

function(raw_embed)
  cmake_parse_arguments(PARSE_ARGV 0 _RLEARRAY_EMBED "NUL_TERMINATED" "TARGET;INPUT;NAME;FORM;ALIGN;SECTION" "")
  set(storage --raw)
  _rlearray_embed(raw_embed "" "Storing")
endfunction()

# Takes the caller's _RLEARRAY_EMBED_* and storage.
# The words that start program: a program this build makes for its target
# (the project's own cross builds) runs under the target's emulator, read
# here since an empty generator expression as a command's first word would
# drop the whole command; an imported one runs as it is.
# Stops the configure unless name is a C identifier that rlearray-embed may
# define, with none of the names derived from it reserved: the program's own
# check, made here since a cross build has no program at configure time.
function(_rlearray_check_name caller name)
  if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$" OR name MATCHES "^(__|_[A-Z])")
    message(FATAL_ERROR "${caller}: the name \"${name}\" is not a C identifier the program may define "
                        "(letters, digits and _, not a digit first, not __ or _ and a capital first)")
  endif()
  get_property(reserved GLOBAL PROPERTY RLEARRAY_RESERVED_NAMES)
  if(name IN_LIST reserved)
    message(FATAL_ERROR "${caller}: the name \"${name}\" is reserved (a keyword, or a name of the standard headers)")
  endif()
  foreach(derived ${ARGN})
    if(derived IN_LIST reserved)
      message(FATAL_ERROR "${caller}: the name \"${name}\" would define ${derived}, which is reserved")
    endif()
  endforeach()
endfunction()

function(_rlearray_emulator_of program out)
  get_target_property(real_program ${program} ALIASED_TARGET)
  if(NOT real_program)
    set(real_program ${program})
  endif()
  get_target_property(imported ${real_program} IMPORTED)
  set(emulator "")
  if(NOT imported)
    get_target_property(emulator ${real_program} CROSSCOMPILING_EMULATOR)
    if(NOT emulator)
      set(emulator "")
    endif()
  endif()
  set(${out} "${emulator}" PARENT_SCOPE)
endfunction()

function(_rlearray_embed caller auto_usage verb)
  set(usage "Usage: ${caller}(TARGET <target> INPUT <file> NAME <name> ${auto_usage}"
            "[FORM <list|string|incbin|embed>] [NUL_TERMINATED] [ALIGN <bytes>] [SECTION <section>])")
  string(CONCAT usage ${usage})
  if(DEFINED _RLEARRAY_EMBED_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${caller}: unknown argument ${_RLEARRAY_EMBED_UNPARSED_ARGUMENTS}\n${usage}")
  endif()
  if(DEFINED _RLEARRAY_EMBED_KEYWORDS_MISSING_VALUES)
    message(FATAL_ERROR "${caller}: ${_RLEARRAY_EMBED_KEYWORDS_MISSING_VALUES} without a value\n${usage}")
  endif()
  if(NOT DEFINED _RLEARRAY_EMBED_TARGET OR NOT DEFINED _RLEARRAY_EMBED_INPUT OR NOT DEFINED _RLEARRAY_EMBED_NAME)
    message(FATAL_ERROR "${usage}")
  endif()
  set(name "${_RLEARRAY_EMBED_NAME}")
  string(TOUPPER ${name} upper)
  _rlearray_check_name(${caller} ${name} ${upper}_SIZE ${upper}_UNPACKED_SIZE ${upper}_PACKED)
  if(DEFINED _RLEARRAY_EMBED_FORM AND NOT _RLEARRAY_EMBED_FORM MATCHES "^(list|string|incbin|embed)$")
    message(FATAL_ERROR "${caller}: FORM ${_RLEARRAY_EMBED_FORM} is not list, string, incbin or embed")
  endif()
  if(DEFINED _RLEARRAY_EMBED_ALIGN AND NOT _RLEARRAY_EMBED_ALIGN MATCHES "^(1|2|4|8|16|32|64|128|256|512|1024|2048|4096)$")
    message(FATAL_ERROR "${caller}: ALIGN ${_RLEARRAY_EMBED_ALIGN} is not a power of two from 1 to 4096")
  endif()
  if(DEFINED _RLEARRAY_EMBED_SECTION AND NOT _RLEARRAY_EMBED_SECTION MATCHES "^[A-Za-z0-9_.$]+$")
    message(FATAL_ERROR "${caller}: the section \"${_RLEARRAY_EMBED_SECTION}\" is not a section name "
                        "(letters, digits, _, . and $)")
  endif()
  if(NOT TARGET ${_RLEARRAY_EMBED_TARGET})
    message(FATAL_ERROR "${caller}: there is no target ${_RLEARRAY_EMBED_TARGET}")
  endif()
  set(program rlearray::rlearray-embed)
  if(NOT TARGET ${program})
    message(FATAL_ERROR "${caller}: there is no ${program}; "
                        "find_package(rlearray) or add the rlearray project with add_subdirectory first")
  endif()

  # The definition is C where this directory compiles C (a subproject's C
  # does not count here), else C++ through a stand-in that includes it.
  if(DEFINED CMAKE_C_COMPILE_OBJECT)
    set(language C)
  elseif(DEFINED CMAKE_CXX_COMPILE_OBJECT)
    set(language CXX)
  else()
    message(FATAL_ERROR "${caller}: ${_RLEARRAY_EMBED_TARGET}'s directory compiles neither C nor C++")
  endif()
  set(compiler_id "${CMAKE_${language}_COMPILER_ID}")
  if(compiler_id MATCHES "^(GNU|Clang|AppleClang)$")
    set(gnu_family TRUE)
  else()
    set(gnu_family FALSE)
  endif()
  if(DEFINED _RLEARRAY_EMBED_FORM)
    set(form ${_RLEARRAY_EMBED_FORM})
  elseif(language STREQUAL "C" AND gnu_family)
    set(form string)
  else()
    set(form list)
  endif()
  if(form STREQUAL "string" AND NOT language STREQUAL "C")
    message(FATAL_ERROR "${caller}: FORM string is C only, and ${_RLEARRAY_EMBED_TARGET}'s directory compiles no C: "
                        "use FORM list or incbin")
  endif()
  if(form STREQUAL "embed")
    _rlearray_check_embed_form(${caller} ${language})
  endif()
  if(NOT gnu_family)
    if(NOT form MATCHES "^(list|embed)$")
      message(FATAL_ERROR "${caller}: FORM ${form} needs a GNU-family compiler (GCC, Clang), and ${language} "
                          "is compiled here by ${compiler_id}: use FORM list")
    endif()
    if(DEFINED _RLEARRAY_EMBED_ALIGN OR DEFINED _RLEARRAY_EMBED_SECTION)
      message(FATAL_ERROR "${caller}: ALIGN and SECTION need a GNU-family compiler (GCC, Clang), and ${language} "
                          "is compiled here by ${compiler_id}")
    endif()
  endif()

  # A second array of the same name would silently take the first one's
  # files; names that differ only in case would share their constants (and
  # their files, where case does not count).
  set(constants ${upper}_SIZE)
  if(caller STREQUAL "rle_embed")
    list(APPEND constants ${upper}_UNPACKED_SIZE ${upper}_PACKED)
  endif()
  get_target_property(names ${_RLEARRAY_EMBED_TARGET} RLEARRAY_EMBEDDED_NAMES)
  if(name IN_LIST names)
    message(FATAL_ERROR "${caller}: ${_RLEARRAY_EMBED_TARGET} already embeds an array named ${name}")
  endif()
  get_target_property(taken ${_RLEARRAY_EMBED_TARGET} RLEARRAY_EMBEDDED_WORDS)
  foreach(word ${upper} ${constants})
    if(word IN_LIST taken)
      get_target_property(owner ${_RLEARRAY_EMBED_TARGET} RLEARRAY_EMBEDDED_WORD_${word})
      message(FATAL_ERROR "${caller}: the array ${name} and the array ${owner} of ${_RLEARRAY_EMBED_TARGET} "
                          "would both be ${word} in upper case; rename one of them")
    endif()
  endforeach()
  set_property(TARGET ${_RLEARRAY_EMBED_TARGET} APPEND PROPERTY RLEARRAY_EMBEDDED_NAMES ${name})
  foreach(word ${upper} ${constants})
    set_property(TARGET ${_RLEARRAY_EMBED_TARGET} APPEND PROPERTY RLEARRAY_EMBEDDED_WORDS ${word})
    set_property(TARGET ${_RLEARRAY_EMBED_TARGET} PROPERTY RLEARRAY_EMBEDDED_WORD_${word} ${name})
  endforeach()

  get_filename_component(input "${_RLEARRAY_EMBED_INPUT}" ABSOLUTE)
  # One folder per target, so that a target never takes in another's array;
  # one below it per configuration for a multi-config generator, whose
  # configurations may build at once, each with its own program.
  set(base "${CMAKE_CURRENT_BINARY_DIR}/embedded/${_RLEARRAY_EMBED_TARGET}")
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config)
    set(folder "${base}/$<CONFIG>")
    # The program writes only into a folder that exists.
    foreach(config IN LISTS CMAKE_CONFIGURATION_TYPES)
      file(MAKE_DIRECTORY "${base}/${config}")
    endforeach()
  else()
    set(folder "${base}")
    file(MAKE_DIRECTORY "${base}")
  endif()
  set(header "${folder}/${name}.h")
  set(definition "${folder}/${name}.array.c")
  # The stamp tells the build that the run is done even when the program
  # kept an output whose content did not change, with its old time.
  set(stamp "${folder}/${name}.embedded")
  set(byproducts "${header}" "${definition}")
  if((form STREQUAL "incbin" AND storage STREQUAL "--packed") OR form STREQUAL "embed")
    list(APPEND byproducts "${folder}/${name}.bin")
  endif()
  set(options ${storage} --form=${form})
  if(_RLEARRAY_EMBED_NUL_TERMINATED)
    list(APPEND options --nul)
  endif()
  if(DEFINED _RLEARRAY_EMBED_ALIGN)
    list(APPEND options --align=${_RLEARRAY_EMBED_ALIGN})
  endif()
  if(DEFINED _RLEARRAY_EMBED_SECTION)
    list(APPEND options --section=${_RLEARRAY_EMBED_SECTION})
  endif()

  _rlearray_emulator_of(${program} emulator)
  get_filename_component(input_name "${input}" NAME)
  # A dependency cannot name a path holding ;, which CMake takes for a list's
  # separator: the build goes through a link without one, to the file itself.
  if(input MATCHES ";")
    set(input_link "${base}/${name}.input")
    file(REMOVE "${input_link}")
    file(CREATE_LINK "${input}" "${input_link}" RESULT link_failed SYMBOLIC)
    if(link_failed)
      message(FATAL_ERROR "${caller}: the path of ${input_name} holds a ;, which the build can only name "
                          "through a link, and the link failed: ${link_failed}")
    endif()
    set(input "${input_link}")
  endif()
  add_custom_command(OUTPUT "${stamp}"
    BYPRODUCTS ${byproducts}
    COMMAND ${emulator} $<TARGET_FILE:${program}> ${options} -o "${folder}" -- "${input}" ${name}
    COMMAND ${CMAKE_COMMAND} -E touch "${stamp}"
    DEPENDS "${input}" ${program}
    COMMENT "${verb} ${input_name} into ${name}.h and ${name}.array.c"
    VERBATIM)
  if(CMAKE_GENERATOR MATCHES "Make")
    # make knows no byproducts: a rule that does nothing ties the definition
    # to the run, and keeps its time, so that it recompiles only when it changed.
    add_custom_command(OUTPUT "${definition}" DEPENDS "${stamp}" COMMENT "")
  endif()
  get_target_property(builder ${program} RLEARRAY_BUILT_BY)
  if(builder)
    add_dependencies(${_RLEARRAY_EMBED_TARGET} ${builder})
  endif()

  # NAME.c only declares the array: written now, and rewritten only when its
  # text changes.
  set(included "${base}/${name}.c")
  file(CONFIGURE OUTPUT "${included}" @ONLY CONTENT
       "/* ${name}: defined once, in ${name}.array.c, which the build compiles in; this file,
 * for sources that take it in with #include \"${name}.c\", declares it.
 * Made by the build: do not edit. */
#include \"${name}.h\"
")
  set_source_files_properties("${included}" PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${_RLEARRAY_EMBED_TARGET} PRIVATE "${stamp}" "${header}" "${included}")
  if(language STREQUAL "C")
    target_sources(${_RLEARRAY_EMBED_TARGET} PRIVATE "${definition}")
  else()
    # The declaration the definition includes first gives it C linkage in C++.
    set(stand_in "${base}/${name}.array.cc")
    file(CONFIGURE OUTPUT "${stand_in}" @ONLY CONTENT
         "/* ${name}'s definition, compiled as C++. Made by the build: do not edit. */\n#include \"${name}.array.c\"\n")
    target_sources(${_RLEARRAY_EMBED_TARGET} PRIVATE "${stand_in}")
  endif()
  target_include_directories(${_RLEARRAY_EMBED_TARGET} PRIVATE "${folder}")
  if(multi_config)
    target_include_directories(${_RLEARRAY_EMBED_TARGET} PRIVATE "${base}")
  endif()
endfunction()
