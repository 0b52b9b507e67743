# The firmwares take rlearray in the two ways a firmware project does: with
# -DRLEARRAY_SOURCE_DIR=<checkout> as a subproject, or else through the
# installed package (found through CMAKE_PREFIX_PATH or rlearray_DIR).
if(RLEARRAY_SOURCE_DIR)
  add_subdirectory(${RLEARRAY_SOURCE_DIR} rlearray)
else()
  find_package(rlearray 1.0 CONFIG REQUIRED)
endif()
# Only the target's C compiler is there: rlearray must not have wanted C++.
get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
if(CXX IN_LIST languages)
  message(FATAL_ERROR "rlearray enabled C++ in a cross build")
endif()

# The picture, packed and as it is, used from the two shared sources; what
# follows the target goes to raw_embed (ALIGN, SECTION).
function(embed_picture target)
  set(common ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  target_sources(${target} PRIVATE ${common}/unpack_picture.c ${common}/compare_picture.c)
  target_include_directories(${target} PRIVATE ${common})
  target_link_libraries(${target} PRIVATE rlearray::rle_unpack)
  rle_embed(TARGET ${target} INPUT ${common}/../assets/picture.txt NAME picture)
  raw_embed(TARGET ${target} INPUT ${common}/../assets/picture.txt NAME picture_raw ${ARGN})
endfunction()
