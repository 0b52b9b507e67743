# find_package(rlearray CONFIG): the programs rlearray::rlearray,
# rlearray::rawarray and rlearray::rlearray-embed, the unpacker library rlearray::rle_unpack (with its
# include directory), and the functions rle_embed(), raw_embed() and rle_bundle()
# (RleEmbed.cmake and RleBundle.cmake say how each is called).
#
# A cross build (CMAKE_CROSSCOMPILING) runs the installed programs on the
# build machine and compiles the installed unpacker sources for its own
# target, with its own compiler and flags; a native build links the
# installed library.
if(CMAKE_CROSSCOMPILING)
  include(${CMAKE_CURRENT_LIST_DIR}/rlearrayLayout.cmake)
  if(CMAKE_HOST_WIN32)
    set(_rlearray_suffix .exe)
  else()
    set(_rlearray_suffix "")
  endif()
  foreach(_rlearray_program rlearray rawarray rlearray-embed)
    if(NOT TARGET rlearray::${_rlearray_program})
      add_executable(rlearray::${_rlearray_program} IMPORTED)
      set_target_properties(rlearray::${_rlearray_program} PROPERTIES
                            IMPORTED_LOCATION ${_rlearray_bindir}/${_rlearray_program}${_rlearray_suffix})
    endif()
  endforeach()
  if(NOT TARGET rlearray::rle_unpack)
    include(${CMAKE_CURRENT_LIST_DIR}/RleUnpackLibrary.cmake)
    _rlearray_add_unpacker(rlearray_rle_unpack ${_rlearray_sourcedir})
    add_library(rlearray::rle_unpack ALIAS rlearray_rle_unpack)
  endif()
else()
  include(${CMAKE_CURRENT_LIST_DIR}/rlearrayTargets.cmake)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/RleEmbed.cmake)
