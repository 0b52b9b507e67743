# Embedding files in a program as C arrays, at build time:
#
#   rle_embed(TARGET <target> INPUT <file> NAME <name> [AUTO | CODEC <rle|lz4|smallest>]
#             [FORM <list|string|incbin|embed>] [ALIGN <bytes>] [SECTION <section>])
#       packs INPUT (AUTO: packs it when that makes it smaller, else stores it as it is;
#       CODEC lz4: an LZ4 array, unpacked with rle_lz4_unpack; CODEC smallest:
#       whichever of the bytes as they are, run-length and LZ4 is smallest)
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
#                 NAME_CODEC, how it is stored: 0 as it is, 1 run-length,
#                 2 LZ4 (RLE_CODEC_RAW, RLE_CODEC_RLE, RLE_CODEC_LZ4);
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

# The words of a call, parsed in the function this is written in (each
# parses its own arguments, so that a path holding ; stays one): arg_<KEYWORD>
# for each keyword and given_<KEYWORD>, TRUE for those the call gave. A
# keyword the call did not give is set empty, so that no variable or cache
# entry of the project's can stand in for it.
macro(_rlearray_parse_call caller usage options one_value multi_value)
  cmake_parse_arguments(PARSE_ARGV 0 arg "${options}" "${one_value}" "${multi_value}")
  cmake_parse_arguments(PARSE_ARGV 0 given "${one_value};${multi_value}" "" "")
  if(DEFINED arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${caller}: unknown argument ${arg_UNPARSED_ARGUMENTS}\n${usage}")
  endif()
  foreach(_rlearray_keyword IN ITEMS ${one_value} ${multi_value})
    if(NOT given_${_rlearray_keyword})
      set(arg_${_rlearray_keyword} "")
    elseif("${arg_${_rlearray_keyword}}" STREQUAL "")
      message(FATAL_ERROR "${caller}: ${_rlearray_keyword} without a value\n${usage}")
    endif()
  endforeach()
endmacro()

# The keywords that go on to _rlearray_embedding as they are, each only when the call gave it.
macro(_rlearray_passed_on out)
  set(${out} "")
  foreach(_rlearray_keyword IN ITEMS TARGET NAME FORM ALIGN SECTION)
    if(given_${_rlearray_keyword})
      list(APPEND ${out} ${_rlearray_keyword} "${arg_${_rlearray_keyword}}")
    endif()
  endforeach()
endmacro()

function(rle_embed)
  _rlearray_file_usage(rle_embed "[AUTO | CODEC <rle|lz4|smallest>] " usage)
  _rlearray_parse_call(rle_embed "${usage}" "AUTO;NUL_TERMINATED" "TARGET;INPUT;NAME;FORM;ALIGN;SECTION;CODEC" "")
  _rlearray_codec_storage(rle_embed "${arg_AUTO}" storage)
  if(arg_AUTO)
    _rlearray_embed_file(rle_embed Embedding --auto)
  elseif(storage STREQUAL "--smallest")
    _rlearray_embed_file(rle_embed Embedding --smallest)
  elseif(storage STREQUAL "--lz4")
    _rlearray_embed_file(rle_embed Packing --lz4 INCBIN_WRITES_BIN)
  else()
    _rlearray_embed_file(rle_embed Packing --packed INCBIN_WRITES_BIN)
  endif()
endfunction()

function(raw_embed)
  _rlearray_file_usage(raw_embed "" usage)
  _rlearray_parse_call(raw_embed "${usage}" "NUL_TERMINATED" "TARGET;INPUT;NAME;FORM;ALIGN;SECTION" "")
  _rlearray_embed_file(raw_embed Storing --raw)
endfunction()

# The storage option of CODEC (rle when not given), in the function that
# parsed the call; a wrong value, or CODEC beside another storage (exclusive:
# what the call gave instead), stops the configure.
macro(_rlearray_codec_storage caller exclusive out)
  set(${out} --packed)
  if(given_CODEC AND "${exclusive}")
    message(FATAL_ERROR "${caller}: CODEC chooses how the files are packed, which AUTO and RAW choose too: "
                        "give one of them")
  elseif(arg_CODEC STREQUAL "lz4")
    set(${out} --lz4)
  elseif(arg_CODEC STREQUAL "smallest")
    set(${out} --smallest)
  elseif(given_CODEC AND NOT arg_CODEC STREQUAL "rle")
    message(FATAL_ERROR "${caller}: CODEC takes rle, lz4 or smallest, not '${arg_CODEC}'\n${usage}")
  endif()
endmacro()

function(_rlearray_file_usage caller auto_usage out)
  set(${out} "Usage: ${caller}(TARGET <target> INPUT <file> NAME <name> ${auto_usage}[FORM <list|string|incbin|embed>] \
[NUL_TERMINATED] [ALIGN <bytes>] [SECTION <section>])" PARENT_SCOPE)
endfunction()

# What rle_embed and raw_embed share, on the words of the call: the program
# runs on the one file (through a link where its path holds ;), ending in a
# stamp, and NAME.c is written now for sources that include it.
macro(_rlearray_embed_file caller verb storage)
  if(NOT given_TARGET OR NOT given_INPUT OR NOT given_NAME)
    message(FATAL_ERROR "${usage}")
  endif()
  string(TOUPPER "${arg_NAME}" upper)
  set(defines ${upper}_SIZE ${upper}_CODEC)
  if(NOT "${storage}" STREQUAL "--raw")
    list(APPEND defines ${upper}_UNPACKED_SIZE ${upper}_PACKED)
  endif()
  set(options ${storage})
  if(arg_NUL_TERMINATED)
    list(APPEND options --nul)
  endif()
  _rlearray_output_folder("${arg_TARGET}" base folder)
  _rlearray_input_path(${caller} "${arg_INPUT}" "${base}/${arg_NAME}.input" input)
  get_filename_component(input_name "${arg_INPUT}" NAME)
  _rlearray_passed_on(passed_on)
  _rlearray_embedding(CALLER ${caller} KIND "an array" ${passed_on} DEFINES ${defines} STORAGE ${options} ${ARGN}
                      ARGUMENTS -- "${input}" NAME_LAST DEPENDS "${input}"
                      COMMENT "${verb} ${input_name} into ${arg_NAME}.h and ${arg_NAME}.array.c")
  # NAME.c only declares the array: written now, and rewritten only when its text changes.
  set(included "${base}/${arg_NAME}.c")
  file(CONFIGURE OUTPUT "${included}" @ONLY CONTENT
       "/* ${arg_NAME}: defined once, in ${arg_NAME}.array.c, which the build compiles in; this file,
 * for sources that take it in with #include \"${arg_NAME}.c\", declares it.
 * Made by the build: do not edit. */
#include \"${arg_NAME}.h\"
")
  set_source_files_properties("${included}" PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${arg_TARGET} PRIVATE "${included}")
endmacro()

# A dependency cannot name a path holding ;, which CMake takes for a list's
# separator: the build then goes through a link without one, to the file itself.
function(_rlearray_input_path caller path link out)
  get_filename_component(input "${path}" ABSOLUTE)
  if(input MATCHES ";")
    file(REMOVE "${link}")
    file(CREATE_LINK "${input}" "${link}" RESULT link_failed SYMBOLIC)
    if(link_failed)
      get_filename_component(input_name "${input}" NAME)
      message(FATAL_ERROR "${caller}: the path of ${input_name} holds a ;, which the build can only name "
                          "through a link, and the link failed: ${link_failed}")
    endif()
    set(input "${link}")
  endif()
  set(${out} "${input}" PARENT_SCOPE)
endfunction()

# The one step behind rle_embed, raw_embed and rle_bundle, which takes
# everything it uses as arguments:
#   _rlearray_embedding(CALLER <function> TARGET <target> NAME <name> KIND <what it is, for messages>
#                       DEFINES <the other names the header defines> STORAGE <program options>...
#                       [FORM <form>] [ALIGN <bytes>] [SECTION <section>] [INCBIN_WRITES_BIN]
#                       ARGUMENTS <program arguments after -o DIR>... [DEPENDS <file>...]
#                       [NAME_LAST] [DEPFILE] COMMENT <text>)
# It checks the call, decides the language and the form, and adds the run of
# the program and the definition to the target. INCBIN_WRITES_BIN: the
# incbin form writes NAME.bin. NAME_LAST: the name is the program's last
# argument (passed so, it cannot be taken for a keyword here). DEPFILE: the
# program names its inputs in NAME.d.
function(_rlearray_embedding)
  _rlearray_parse_call(_rlearray_embedding "" "INCBIN_WRITES_BIN;NAME_LAST;DEPFILE"
                       "CALLER;TARGET;NAME;KIND;FORM;ALIGN;SECTION;COMMENT" "DEFINES;STORAGE;ARGUMENTS;DEPENDS")
  set(caller ${arg_CALLER})
  set(program rlearray::rlearray-embed)
  _rlearray_check_call(${caller} "${arg_TARGET}" ${program})
  _rlearray_check_name(${caller} "${arg_NAME}" ${arg_DEFINES})
  _rlearray_claim_name(${caller} "${arg_TARGET}" "${arg_NAME}" "${arg_KIND}" ${arg_DEFINES})
  _rlearray_language(${caller} "${arg_TARGET}" language compiler_id gnu_family)
  _rlearray_default_form("${arg_FORM}" ${language} ${gnu_family} form)
  _rlearray_check_form(${caller} "${form}" ${language} "${compiler_id}" ${gnu_family} "${arg_TARGET}")
  _rlearray_check_placement(${caller} "${arg_ALIGN}" "${arg_SECTION}" ${language} "${compiler_id}" ${gnu_family})

  set(options ${arg_STORAGE} --form=${form})
  if(given_ALIGN)
    list(APPEND options --align=${arg_ALIGN})
  endif()
  if(given_SECTION)
    list(APPEND options --section=${arg_SECTION})
  endif()
  _rlearray_output_folder("${arg_TARGET}" base folder)
  set(outputs "${folder}/${arg_NAME}.h" "${folder}/${arg_NAME}.array.c")
  if((form STREQUAL "incbin" AND arg_INCBIN_WRITES_BIN) OR form STREQUAL "embed")
    list(APPEND outputs "${folder}/${arg_NAME}.bin")
  endif()
  set(depfile "")
  if(arg_DEPFILE)
    set(depfile "${folder}/${arg_NAME}.d")
    list(APPEND options --depfile=${depfile})
  endif()
  if(arg_NAME_LAST)
    list(APPEND arg_ARGUMENTS ${arg_NAME})
  endif()
  _rlearray_emulator_of(${program} emulator)
  set(command ${emulator} $<TARGET_FILE:${program}> ${options} -o "${folder}" ${arg_ARGUMENTS})
  _rlearray_add_run("${arg_TARGET}" "${folder}/${arg_NAME}.embedded" "${outputs}" "${depfile}" "${arg_COMMENT}"
                    COMMAND ${command} DEPENDS ${arg_DEPENDS} ${program})
  get_target_property(builder ${program} RLEARRAY_BUILT_BY)
  if(builder)
    add_dependencies(${arg_TARGET} ${builder})
  endif()
  _rlearray_compile_definition("${arg_TARGET}" ${language} "${base}" "${folder}" "${arg_NAME}")
endfunction()

# Stops the configure unless the target and the program are there.
function(_rlearray_check_call caller target program)
  if(NOT TARGET ${target})
    message(FATAL_ERROR "${caller}: there is no target ${target}")
  endif()
  if(NOT TARGET ${program})
    message(FATAL_ERROR "${caller}: there is no ${program}; "
                        "find_package(rlearray) or add the rlearray project with add_subdirectory first")
  endif()
endfunction()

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

# A second array or bundle of the same name in one target would silently
# take the first one's files; names that differ only in case would share
# their constants (and their files, where case does not count). Records
# the name and the words it defines in upper case, or stops the configure.
function(_rlearray_claim_name caller target name kind)
  get_target_property(names ${target} RLEARRAY_EMBEDDED_NAMES)
  if(name IN_LIST names)
    get_target_property(owner_kind ${target} RLEARRAY_EMBEDDED_KIND_${name})
    message(FATAL_ERROR "${caller}: ${target} already embeds ${owner_kind} named ${name}")
  endif()
  set(words "")
  foreach(word ${name} ${ARGN})
    string(TOUPPER "${word}" word)
    list(APPEND words ${word})
  endforeach()
  get_target_property(taken ${target} RLEARRAY_EMBEDDED_WORDS)
  foreach(word IN LISTS words)
    if(word IN_LIST taken)
      get_target_property(owner ${target} RLEARRAY_EMBEDDED_WORD_${word})
      message(FATAL_ERROR "${caller}: the array ${name} and the array ${owner} of ${target} "
                          "would both be ${word} in upper case; rename one of them")
    endif()
  endforeach()
  set_property(TARGET ${target} APPEND PROPERTY RLEARRAY_EMBEDDED_NAMES ${name})
  set_property(TARGET ${target} PROPERTY RLEARRAY_EMBEDDED_KIND_${name} "${kind}")
  foreach(word IN LISTS words)
    set_property(TARGET ${target} APPEND PROPERTY RLEARRAY_EMBEDDED_WORDS ${word})
    set_property(TARGET ${target} PROPERTY RLEARRAY_EMBEDDED_WORD_${word} ${name})
  endforeach()
endfunction()

# The definition is C where the calling directory compiles C (a subproject's
# C does not count here), else C++ through a stand-in that includes it.
function(_rlearray_language caller target out_language out_compiler_id out_gnu_family)
  if(DEFINED CMAKE_C_COMPILE_OBJECT)
    set(language C)
  elseif(DEFINED CMAKE_CXX_COMPILE_OBJECT)
    set(language CXX)
  else()
    message(FATAL_ERROR "${caller}: ${target}'s directory compiles neither C nor C++")
  endif()
  set(compiler_id "${CMAKE_${language}_COMPILER_ID}")
  if(compiler_id MATCHES "^(GNU|Clang|AppleClang)$")
    set(${out_gnu_family} TRUE PARENT_SCOPE)
  else()
    set(${out_gnu_family} FALSE PARENT_SCOPE)
  endif()
  set(${out_language} ${language} PARENT_SCOPE)
  set(${out_compiler_id} "${compiler_id}" PARENT_SCOPE)
endfunction()

# The form asked for, else string where GCC or Clang compiles the definition as C, else list.
function(_rlearray_default_form asked language gnu_family out)
  if(NOT asked STREQUAL "")
    set(${out} "${asked}" PARENT_SCOPE)
  elseif(language STREQUAL "C" AND gnu_family)
    set(${out} string PARENT_SCOPE)
  else()
    set(${out} list PARENT_SCOPE)
  endif()
endfunction()

# Stops the configure unless form is a form there is and the compiler of
# this directory can take it: the one place where a form's needs are decided.
function(_rlearray_check_form caller form language compiler_id gnu_family target)
  if(NOT form MATCHES "^(list|string|incbin|embed)$")
    message(FATAL_ERROR "${caller}: FORM ${form} is not list, string, incbin or embed")
  endif()
  if(form STREQUAL "string" AND NOT language STREQUAL "C")
    message(FATAL_ERROR "${caller}: FORM string is C only, and ${target}'s directory compiles no C: "
                        "use FORM list or incbin")
  endif()
  # The embed form asks the compiler itself, of whatever family.
  if(form STREQUAL "embed")
    _rlearray_check_embed_form(${caller} ${language})
    return()
  endif()
  if(NOT form STREQUAL "list" AND NOT gnu_family)
    message(FATAL_ERROR "${caller}: FORM ${form} needs a GNU-family compiler (GCC, Clang), and ${language} "
                        "is compiled here by ${compiler_id}: use FORM list")
  endif()
endfunction()

# Stops the configure unless ALIGN and SECTION, where given, are well formed
# and the compiler of this directory can take them.
function(_rlearray_check_placement caller align section language compiler_id gnu_family)
  if(NOT align STREQUAL "" AND NOT align MATCHES "^(1|2|4|8|16|32|64|128|256|512|1024|2048|4096)$")
    message(FATAL_ERROR "${caller}: ALIGN ${align} is not a power of two from 1 to 4096")
  endif()
  if(NOT section STREQUAL "" AND NOT section MATCHES "^[A-Za-z0-9_.$]+$")
    message(FATAL_ERROR "${caller}: the section \"${section}\" is not a section name (letters, digits, _, . and $)")
  endif()
  if(NOT gnu_family AND NOT "${align}${section}" STREQUAL "")
    message(FATAL_ERROR "${caller}: ALIGN and SECTION need a GNU-family compiler (GCC, Clang), and ${language} "
                        "is compiled here by ${compiler_id}")
  endif()
endfunction()

# One folder per target, so that a target never takes in another's array;
# one below it per configuration for a multi-config generator, whose
# configurations may build at once, each with its own program. The program
# writes only into a folder that exists.
function(_rlearray_output_folder target out_base out_folder)
  set(base "${CMAKE_CURRENT_BINARY_DIR}/embedded/${target}")
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config)
    set(folder "${base}/$<CONFIG>")
    foreach(config IN LISTS CMAKE_CONFIGURATION_TYPES)
      file(MAKE_DIRECTORY "${base}/${config}")
    endforeach()
  else()
    set(folder "${base}")
    file(MAKE_DIRECTORY "${base}")
  endif()
  set(${out_base} "${base}" PARENT_SCOPE)
  set(${out_folder} "${folder}" PARENT_SCOPE)
endfunction()

# The words that start program: a program this build makes for its target
# (the project's own cross builds) runs under the target's emulator, read
# here since an empty generator expression as a command's first word would
# drop the whole command; an imported one runs as it is.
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

# The build step that runs the program, outputs the header first. The
# program keeps an output whose content did not change, with its old time.
# Without a depfile the step ends in a stamp, which tells the build that the
# run is done. With one, the header is the step's first output, as it is the
# depfile's first target (Ninja requires that). Ninja keeps the time it saw
# for what the step kept; make knows no such thing, so there the outputs are
# touched after a run, which settles the build.
function(_rlearray_add_run target stamp outputs depfile comment)
  cmake_parse_arguments(PARSE_ARGV 5 run "" "" "COMMAND;DEPENDS")
  list(GET outputs 0 header)
  list(GET outputs 1 definition)
  set_source_files_properties("${header}" PROPERTIES HEADER_FILE_ONLY ON)
  if(NOT depfile STREQUAL "")
    set(settle "")
    if(CMAKE_GENERATOR MATCHES "Make")
      # CMake's Makefiles add a depfile's new prerequisites to those it read
      # before, so that a removed file would rerun the step at every build:
      # without its record, CMake reads every dependency file of the target afresh.
      set(record "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}.dir/compiler_depend.internal")
      set(settle COMMAND ${CMAKE_COMMAND} -E touch ${outputs} COMMAND ${CMAKE_COMMAND} -E rm -f "${record}")
    endif()
    add_custom_command(OUTPUT ${outputs} COMMAND ${run_COMMAND} ${settle} DEPENDS ${run_DEPENDS}
                       DEPFILE "${depfile}" COMMENT "${comment}" VERBATIM)
    target_sources(${target} PRIVATE "${header}")
    return()
  endif()
  add_custom_command(OUTPUT "${stamp}" BYPRODUCTS ${outputs}
                     COMMAND ${run_COMMAND}
                     COMMAND ${CMAKE_COMMAND} -E touch "${stamp}"
                     DEPENDS ${run_DEPENDS} COMMENT "${comment}" VERBATIM)
  if(CMAKE_GENERATOR MATCHES "Make")
    # make knows no byproducts: a rule that does nothing ties the definition
    # to the run, and keeps its time, so that it recompiles only when it changed.
    add_custom_command(OUTPUT "${definition}" DEPENDS "${stamp}" COMMENT "")
  endif()
  target_sources(${target} PRIVATE "${stamp}" "${header}")
endfunction()

# The definition compiled into the target: as C where the directory
# compiles C, else through a stand-in compiled as C++, where the declaration
# the definition includes first gives it C linkage.
function(_rlearray_compile_definition target language base folder name)
  if(language STREQUAL "C")
    target_sources(${target} PRIVATE "${folder}/${name}.array.c")
  else()
    set(stand_in "${base}/${name}.array.cc")
    file(CONFIGURE OUTPUT "${stand_in}" @ONLY CONTENT
         "/* ${name}'s definition, compiled as C++. Made by the build: do not edit. */\n#include \"${name}.array.c\"\n")
    target_sources(${target} PRIVATE "${stand_in}")
  endif()
  target_include_directories(${target} PRIVATE "${folder}")
  if(NOT folder STREQUAL base)
    target_include_directories(${target} PRIVATE "${base}")
  endif()
endfunction()
