# Embedding files in a program as C arrays, at build time:
#
#   rle_embed(TARGET <target> INPUT <file> NAME <name>)   packs INPUT with rlearray
#   raw_embed(TARGET <target> INPUT <file> NAME <name>)   stores it as it is with rawarray
#
# Each writes <NAME>.c, declaring `static unsigned char NAME[]`, into a folder
# of the binary directory that it adds to TARGET's include path, so that a
# source of TARGET takes it in with #include "NAME.c"; a packed array is
# unpacked with rle_unpack (link rlearray::rle_unpack). Call them in the
# directory that defines TARGET, as often as it has files. The conversion
# reruns only when INPUT or the converter changed.
#
# The converters are the targets rlearray::rlearray and rlearray::rawarray:
# built by this project, or imported by find_package(rlearray); never a
# program found on PATH. When INPUT does not pack, rle_embed fails the build
# with rlearray's "Store data without rle instead.", and raw_embed is what
# that message points to.

function(rle_embed)
  _rlearray_embed(rle_embed rlearray::rlearray "Packing" ${ARGN})
endfunction()

function(raw_embed)
  _rlearray_embed(raw_embed rlearray::rawarray "Storing" ${ARGN})
endfunction()

function(_rlearray_embed caller converter verb)
  cmake_parse_arguments(PARSE_ARGV 3 EMBED "" "TARGET;INPUT;NAME" "")
  if(DEFINED EMBED_UNPARSED_ARGUMENTS OR NOT DEFINED EMBED_TARGET OR NOT DEFINED EMBED_INPUT
     OR NOT DEFINED EMBED_NAME)
    message(FATAL_ERROR "Usage: ${caller}(TARGET <target> INPUT <file> NAME <name>)")
  endif()
  if(NOT TARGET ${converter})
    message(FATAL_ERROR "${caller}: there is no ${converter}; "
                        "find_package(rlearray) or add the rlearray project with add_subdirectory first")
  endif()
  # A second array of the same name would silently take the first one's file.
  get_target_property(names ${EMBED_TARGET} RLEARRAY_EMBEDDED_NAMES)
  if(EMBED_NAME IN_LIST names)
    message(FATAL_ERROR "${caller}: ${EMBED_TARGET} already embeds an array named ${EMBED_NAME}")
  endif()
  set_property(TARGET ${EMBED_TARGET} APPEND PROPERTY RLEARRAY_EMBEDDED_NAMES ${EMBED_NAME})
  get_filename_component(input ${EMBED_INPUT} ABSOLUTE)
  # One folder per target, so that a target never takes in another's array.
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/embedded/${EMBED_TARGET})
  set(generated ${folder}/${EMBED_NAME}.c)
  # A build has no terminal to answer the overwrite question, so the stale
  # output goes first.
  add_custom_command(OUTPUT ${generated}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${generated}
    COMMAND ${converter} ${input} ${generated} ${EMBED_NAME}
    DEPENDS ${input} ${converter}
    COMMENT "${verb} ${EMBED_INPUT} into ${EMBED_NAME}.c"
    VERBATIM)
  target_sources(${EMBED_TARGET} PRIVATE ${generated})
  set_source_files_properties(${generated} PROPERTIES HEADER_FILE_ONLY ON)
  target_include_directories(${EMBED_TARGET} PRIVATE ${folder})
endfunction()
