# rle_embed(TARGET <target> INPUT <file> NAME <arrayname>)
#
# Packs INPUT with rlearray at build time into <NAME>.c, which declares
# `static unsigned char NAME[]`; a source of TARGET takes it in with
# #include "NAME.c" and unpacks it with rle_unpack. Uses the rlearray target
# of this build if there is one, the installed program otherwise.
function(rle_embed)
  cmake_parse_arguments(PARSE_ARGV 0 EMBED "" "TARGET;INPUT;NAME" "")
  if(TARGET rlearray)
    # The target's name: in a cross build it runs through the emulator.
    set(program rlearray)
  else()
    find_program(RLEARRAY_PROGRAM rlearray REQUIRED)
    set(program ${RLEARRAY_PROGRAM})
  endif()
  get_filename_component(input ${EMBED_INPUT} ABSOLUTE)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/embedded)
  set(generated ${folder}/${EMBED_NAME}.c)
  # A build has no terminal to answer the overwrite question, so the stale
  # output goes first.
  add_custom_command(OUTPUT ${generated}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${generated}
    COMMAND ${program} ${input} ${generated} ${EMBED_NAME}
    DEPENDS ${input} $<$<TARGET_EXISTS:rlearray>:rlearray>
    COMMENT "Packing ${EMBED_INPUT} into ${EMBED_NAME}.c"
    VERBATIM)
  target_sources(${EMBED_TARGET} PRIVATE ${generated})
  set_source_files_properties(${generated} PROPERTIES HEADER_FILE_ONLY ON)
  target_include_directories(${EMBED_TARGET} PRIVATE ${folder})
endfunction()
