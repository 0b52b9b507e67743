# Embedding a whole folder of files, or a list of them, as one bundle:
#
#   rle_bundle(TARGET <target> NAME <name> [AUTO|RAW|CODEC rle|lz4|smallest] [FORM list|string|incbin|embed] [NUL_TERMINATED]
#              [ALIGN <bytes>] [SECTION <section>] [BASE <dir>] FILES <file>...)
#   rle_bundle(TARGET <target> NAME <name> [AUTO|RAW|CODEC rle|lz4|smallest] [FORM list|string|incbin|embed] [NUL_TERMINATED]
#              [ALIGN <bytes>] [SECTION <section>] DIRECTORY <dir> [EXCLUDE <glob>...])
#
# writes NAME.h and NAME.array.c with rlearray-embed --bundle into a folder of
# the binary directory that it adds to TARGET's include path, compiles the
# definition into TARGET and links the unpacker library into it. NAME.h
# declares the table NAME (sorted by name), NAME_COUNT in upper case and
# NAME_find(name). Each file is packed (the default: a file that does not
# pack fails the build), packed when that pays (AUTO) or stored as it is
# (RAW), or by CODEC: rle (the default), lz4 (LZ4 arrays) or smallest (the
# smallest of raw, run-length and LZ4, file by file); NUL_TERMINATED puts a 0
# byte after every file stored as it is. Only a bundle that holds an LZ4
# entry links the LZ4 decoder.
# FORM, ALIGN and SECTION are those of rle_embed, with the same default and
# the same checks, and a directory that compiles no C compiles the
# definition as C++; a multi-config generator keeps each configuration's
# files apart. A DIRECTORY bundle settles: the build after a complete one
# does nothing.
#
# FILES are relative to BASE (default: the current source folder), and their
# names in the bundle are their paths from BASE. DIRECTORY takes every file
# below the folder except those whose name begins with '.' and those an
# EXCLUDE glob matches ('*' and '?' within one part of the path; a glob
# without '/' is matched against each part). The program names every file
# and every folder in a depfile, so that a file added, removed or changed is
# picked up by the next build without running CMake again.
#
# On AVR the bundle lies wholly in program memory: NAME_find returns a
# const rle_flash_asset *, read with rle_asset_unpack_P and rle_asset_name_P.
# Each file's array (in FORM embed, all files' bytes) may hold at most 32767
# bytes and the bundle 64 KiB (the generated text stops the compiler
# otherwise), and everything of it must
# end within the first 64 KiB of flash, which a check after linking enforces.
include_guard(GLOBAL)

function(rle_bundle)
  set(usage "Usage: rle_bundle(TARGET <target> NAME <name> [AUTO|RAW|CODEC <rle|lz4|smallest>] [FORM <list|string|incbin|embed>] [NUL_TERMINATED] "
            "[ALIGN <bytes>] [SECTION <section>] {[BASE <dir>] FILES <file>... | DIRECTORY <dir> [EXCLUDE <glob>...]})")
  string(CONCAT usage ${usage})
  _rlearray_parse_call(rle_bundle "${usage}" "AUTO;RAW;NUL_TERMINATED" "TARGET;NAME;FORM;ALIGN;SECTION;CODEC;BASE;DIRECTORY"
                       "FILES;EXCLUDE")
  _rlearray_check_bundle_call("${usage}")
  set(exclusive "")
  if(arg_AUTO OR arg_RAW)
    set(exclusive TRUE)
  endif()
  _rlearray_codec_storage(rle_bundle "${exclusive}" storage)
  if(arg_AUTO)
    set(storage --auto)
  elseif(arg_RAW)
    set(storage --raw)
  endif()
  if(arg_NUL_TERMINATED)
    list(APPEND storage --nul)
  endif()
  _rlearray_output_folder("${arg_TARGET}" base folder)
  if(given_DIRECTORY)
    get_filename_component(directory "${arg_DIRECTORY}" ABSOLUTE)
    set(inputs DEPFILE ARGUMENTS "--directory=${directory}")
    foreach(glob IN LISTS arg_EXCLUDE)
      list(APPEND inputs "--exclude=${glob}")
    endforeach()
    set(what "the files of ${arg_DIRECTORY}")
  else()
    _rlearray_bundle_list("${arg_BASE}" "${base}/${arg_NAME}.files" inputs ${arg_FILES})
    list(LENGTH arg_FILES count)
    set(what "${count} files")
  endif()
  string(TOUPPER "${arg_NAME}" upper)
  _rlearray_passed_on(passed_on)
  _rlearray_embedding(CALLER rle_bundle KIND "a bundle" ${passed_on} STORAGE --bundle=${arg_NAME} ${storage} INCBIN_WRITES_BIN
                      DEFINES ${arg_NAME}_find ${upper}_COUNT ${upper}_LARGEST_UNPACKED_SIZE ${inputs}
                      COMMENT "Bundling ${what} into ${arg_NAME}.h and ${arg_NAME}.array.c")
  target_link_libraries(${arg_TARGET} PRIVATE rlearray::rle_unpack)
  # On AVR the linker truncates a pointer past 64 KiB of flash silently: the
  # firmware is checked once linked, by the script beside this file, found
  # so from the package and from a subproject alike.
  if(RLEARRAY_TARGET_IS_AVR)
    add_custom_command(TARGET ${arg_TARGET} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DELF=$<TARGET_FILE:${arg_TARGET}> -DNAME=${arg_NAME}
              -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/RleBundleFlashCheck.cmake
      VERBATIM)
  endif()
endfunction()

# Stops the configure unless the words of an rle_bundle call go together.
macro(_rlearray_check_bundle_call usage)
  if(NOT given_TARGET OR NOT given_NAME)
    message(FATAL_ERROR "${usage}")
  endif()
  if(given_DIRECTORY STREQUAL given_FILES)
    message(FATAL_ERROR "rle_bundle: give either FILES or DIRECTORY\n${usage}")
  endif()
  if(given_DIRECTORY AND given_BASE)
    message(FATAL_ERROR "rle_bundle: BASE goes with FILES; the names of a DIRECTORY are relative to it")
  endif()
  if(given_EXCLUDE AND NOT given_DIRECTORY)
    message(FATAL_ERROR "rle_bundle: EXCLUDE goes with DIRECTORY")
  endif()
  if(arg_AUTO AND arg_RAW)
    message(FATAL_ERROR "rle_bundle: AUTO or RAW, not both")
  endif()
endmacro()

# The paths of FILES in a file of their own, list_file (a thousand of them
# overflow a Windows command line), rewritten only when they change; out is
# what _rlearray_embedding takes for them: the program's arguments and what the run depends on.
function(_rlearray_bundle_list base list_file out)
  if(base STREQUAL "")
    set(base "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  get_filename_component(base "${base}" ABSOLUTE)
  set(list_text "")
  set(depends "")
  foreach(file IN LISTS ARGN)
    get_filename_component(path "${file}" ABSOLUTE BASE_DIR "${base}")
    list(APPEND depends "${path}")
    string(APPEND list_text "${path}\n")
  endforeach()
  file(CONFIGURE OUTPUT "${list_file}" CONTENT "${list_text}" @ONLY)
  set(${out} ARGUMENTS "--base=${base}" "@${list_file}" DEPENDS ${depends} "${list_file}" PARENT_SCOPE)
endfunction()
