# Embedding a whole folder of files, or a list of them, as one bundle:
#
#   rle_bundle(TARGET <target> NAME <name> [AUTO|RAW] [FORM list|string|incbin|embed] [NUL_TERMINATED]
#              [ALIGN <bytes>] [SECTION <section>] [BASE <dir>] FILES <file>...)
#   rle_bundle(TARGET <target> NAME <name> [AUTO|RAW] [FORM list|string|incbin|embed] [NUL_TERMINATED]
#              [ALIGN <bytes>] [SECTION <section>] DIRECTORY <dir> [EXCLUDE <glob>...])
#
# writes NAME.h and NAME.array.c with rlearray-embed --bundle into a folder of
# the binary directory that it adds to TARGET's include path, compiles the
# definition into TARGET and links the unpacker library into it. NAME.h
# declares the table NAME (sorted by name), NAME_COUNT in upper case and
# NAME_find(name). Each file is packed (the default: a file that does not
# pack fails the build), packed when that pays (AUTO) or stored as it is
# (RAW); NUL_TERMINATED puts a 0 byte after every file stored as it is.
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
set(_rlearray_bundle_flash_check ${CMAKE_CURRENT_LIST_DIR}/RleBundleFlashCheck.cmake)

function(rle_bundle)
  set(usage "Usage: rle_bundle(TARGET <target> NAME <name> [AUTO|RAW] [FORM <form>] [NUL_TERMINATED] "
            "[ALIGN <bytes>] [SECTION <section>] {[BASE <dir>] FILES <file>... | DIRECTORY <dir> [EXCLUDE <glob>...]})")
  cmake_parse_arguments(PARSE_ARGV 0 _RLEARRAY_BUNDLE "AUTO;RAW;NUL_TERMINATED" "TARGET;NAME;FORM;ALIGN;SECTION;BASE;DIRECTORY"
                        "FILES;EXCLUDE")
  if(DEFINED _RLEARRAY_BUNDLE_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "rle_bundle: unknown argument ${_RLEARRAY_BUNDLE_UNPARSED_ARGUMENTS}\n${usage}")
  endif()
  if(NOT DEFINED _RLEARRAY_BUNDLE_TARGET OR NOT DEFINED _RLEARRAY_BUNDLE_NAME)
    message(FATAL_ERROR "${usage}")
  endif()
  if((DEFINED _RLEARRAY_BUNDLE_DIRECTORY AND DEFINED _RLEARRAY_BUNDLE_FILES) OR (NOT DEFINED _RLEARRAY_BUNDLE_DIRECTORY AND NOT DEFINED _RLEARRAY_BUNDLE_FILES))
    message(FATAL_ERROR "rle_bundle: give either FILES or DIRECTORY\n${usage}")
  endif()
  if(DEFINED _RLEARRAY_BUNDLE_DIRECTORY AND DEFINED _RLEARRAY_BUNDLE_BASE)
    message(FATAL_ERROR "rle_bundle: BASE goes with FILES; the names of a DIRECTORY are relative to it")
  endif()
  if(DEFINED _RLEARRAY_BUNDLE_EXCLUDE AND NOT DEFINED _RLEARRAY_BUNDLE_DIRECTORY)
    message(FATAL_ERROR "rle_bundle: EXCLUDE goes with DIRECTORY")
  endif()
  if(_RLEARRAY_BUNDLE_AUTO AND _RLEARRAY_BUNDLE_RAW)
    message(FATAL_ERROR "rle_bundle: AUTO or RAW, not both")
  endif()
  string(TOUPPER "${_RLEARRAY_BUNDLE_NAME}" upper)
  _rlearray_check_name(rle_bundle "${_RLEARRAY_BUNDLE_NAME}" ${_RLEARRAY_BUNDLE_NAME}_find ${upper}_COUNT
                       ${upper}_LARGEST_UNPACKED_SIZE)
  if(NOT TARGET ${_RLEARRAY_BUNDLE_TARGET})
    message(FATAL_ERROR "rle_bundle: there is no target ${_RLEARRAY_BUNDLE_TARGET}")
  endif()
  set(converter rlearray::rlearray-embed)
  if(NOT TARGET ${converter})
    message(FATAL_ERROR "rle_bundle: there is no ${converter}; "
                        "find_package(rlearray) or add the rlearray project with add_subdirectory first")
  endif()
  get_target_property(bundles ${_RLEARRAY_BUNDLE_TARGET} RLEARRAY_BUNDLES)
  if(_RLEARRAY_BUNDLE_NAME IN_LIST bundles)
    message(FATAL_ERROR "rle_bundle: ${_RLEARRAY_BUNDLE_TARGET} already has a bundle named ${_RLEARRAY_BUNDLE_NAME}")
  endif()
  set_property(TARGET ${_RLEARRAY_BUNDLE_TARGET} APPEND PROPERTY RLEARRAY_BUNDLES ${_RLEARRAY_BUNDLE_NAME})

  set(folder ${CMAKE_CURRENT_BINARY_DIR}/embedded/${_RLEARRAY_BUNDLE_TARGET})
  set(header ${folder}/${_RLEARRAY_BUNDLE_NAME}.h)
  set(definition ${folder}/${_RLEARRAY_BUNDLE_NAME}.array.c)
  file(MAKE_DIRECTORY ${folder})
  set(arguments --bundle=${_RLEARRAY_BUNDLE_NAME} --output-dir=${folder})
  if(_RLEARRAY_BUNDLE_AUTO)
    list(APPEND arguments --auto)
  elseif(_RLEARRAY_BUNDLE_RAW)
    list(APPEND arguments --raw)
  endif()
  if(_RLEARRAY_BUNDLE_NUL_TERMINATED)
    list(APPEND arguments --nul)
  endif()
  foreach(option FORM ALIGN SECTION)
    if(DEFINED _RLEARRAY_BUNDLE_${option})
      string(TOLOWER ${option} word)
      list(APPEND arguments --${word}=${_RLEARRAY_BUNDLE_${option}})
    endif()
  endforeach()

  set(depends ${converter})
  set(depfile_options "")
  if(DEFINED _RLEARRAY_BUNDLE_DIRECTORY)
    get_filename_component(directory ${_RLEARRAY_BUNDLE_DIRECTORY} ABSOLUTE)
    set(depfile ${folder}/${_RLEARRAY_BUNDLE_NAME}.d)
    list(APPEND arguments --directory=${directory} --depfile=${depfile})
    foreach(glob IN LISTS _RLEARRAY_BUNDLE_EXCLUDE)
      list(APPEND arguments --exclude=${glob})
    endforeach()
    set(depfile_options DEPFILE ${depfile})
    set(what "the files of ${_RLEARRAY_BUNDLE_DIRECTORY}")
  else()
    if(NOT DEFINED _RLEARRAY_BUNDLE_BASE)
      set(_RLEARRAY_BUNDLE_BASE ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    get_filename_component(base ${_RLEARRAY_BUNDLE_BASE} ABSOLUTE)
    # The paths in a file of their own: a thousand of them overflow a Windows command line.
    set(list_text "")
    foreach(file IN LISTS _RLEARRAY_BUNDLE_FILES)
      get_filename_component(path ${file} ABSOLUTE BASE_DIR ${base})
      list(APPEND depends ${path})
      string(APPEND list_text "${path}\n")
    endforeach()
    set(list_file ${folder}/${_RLEARRAY_BUNDLE_NAME}.files)
    file(CONFIGURE OUTPUT ${list_file} CONTENT "${list_text}" @ONLY)
    list(APPEND arguments --base=${base} @${list_file})
    list(APPEND depends ${list_file})
    list(LENGTH _RLEARRAY_BUNDLE_FILES count)
    set(what "${count} files")
  endif()

  _rlearray_emulator_of(${converter} emulator)
  # The program leaves an output that would not change with its time; the
  # definition, which make runs the command for, is touched so that a folder
  # whose time changed with no effect on the bundle does not rerun it at every build.
  set(byproducts "")
  if(_RLEARRAY_BUNDLE_FORM MATCHES "^(incbin|embed)$")
    set(byproducts BYPRODUCTS ${folder}/${_RLEARRAY_BUNDLE_NAME}.bin)
  endif()
  add_custom_command(OUTPUT ${definition} ${header} ${byproducts}
    COMMAND ${emulator} $<TARGET_FILE:${converter}> ${arguments}
    COMMAND ${CMAKE_COMMAND} -E touch ${definition}
    DEPENDS ${depends}
    ${depfile_options}
    COMMENT "Bundling ${what} into ${_RLEARRAY_BUNDLE_NAME}.h and ${_RLEARRAY_BUNDLE_NAME}.array.c"
    COMMAND_EXPAND_LISTS
    VERBATIM)
  get_target_property(builder ${converter} RLEARRAY_BUILT_BY)
  if(builder)
    add_dependencies(${_RLEARRAY_BUNDLE_TARGET} ${builder})
  endif()
  target_sources(${_RLEARRAY_BUNDLE_TARGET} PRIVATE ${definition} ${header})
  set_source_files_properties(${header} PROPERTIES HEADER_FILE_ONLY ON)
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  set(language C)
  if(NOT C IN_LIST languages)
    set(language CXX)
    set_source_files_properties(${definition} PROPERTIES LANGUAGE CXX)
  endif()
  if(_RLEARRAY_BUNDLE_FORM STREQUAL "embed")
    _rlearray_check_embed_form(rle_bundle ${language})
  endif()
  target_include_directories(${_RLEARRAY_BUNDLE_TARGET} PRIVATE ${folder})
  target_link_libraries(${_RLEARRAY_BUNDLE_TARGET} PRIVATE rlearray::rle_unpack)
  # On AVR the linker truncates a pointer past 64 KiB of flash silently: the
  # firmware is checked once linked.
  if(RLEARRAY_TARGET_IS_AVR)
    add_custom_command(TARGET ${_RLEARRAY_BUNDLE_TARGET} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DELF=$<TARGET_FILE:${_RLEARRAY_BUNDLE_TARGET}> -DNAME=${_RLEARRAY_BUNDLE_NAME}
              -P ${_rlearray_bundle_flash_check}
      VERBATIM)
  endif()
endfunction()
