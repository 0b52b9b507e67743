# The unpacker library that programs embedding a packed array compile in:
# plain C89, built with the including project's compiler and flags (as C++
# where the including directory compiles no C). On AVR it also holds the
# functions that read arrays from program memory. Each function and object
# in a section of its own where the compiler takes that, so that a program
# linked with --gc-sections keeps only the functions it calls.
#
#   _rlearray_add_unpacker(<target> <folder with rle_unpack.h and the sources>)
#
# Used by this project's own build and, for a cross build, by the installed
# package, which then compiles the installed sources for the consumer's target.
include_guard(GLOBAL)
include(CheckCSourceCompiles)
include(CheckCXXSourceCompiles)
include(CheckCompilerFlag)

function(_rlearray_add_unpacker target source_dir)
  # The compiler's own word, whatever the toolchain file calls the processor;
  # only compiled, never linked, as a bare-metal toolchain may not link alone.
  set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
  set(CMAKE_REQUIRED_QUIET ON)
  set(avr_check "#ifndef __AVR__\n#error not AVR\n#endif\nint avr;")
  if(DEFINED CMAKE_C_COMPILE_OBJECT)
    set(language C)
    check_c_source_compiles("${avr_check}" RLEARRAY_TARGET_IS_AVR)
  else()
    set(language CXX)
    check_cxx_source_compiles("${avr_check}" RLEARRAY_TARGET_IS_AVR)
  endif()
  set(sources ${source_dir}/rle_unpack.c ${source_dir}/rle_lz4_unpack.c ${source_dir}/rle_asset.c)
  if(RLEARRAY_TARGET_IS_AVR)
    list(APPEND sources ${source_dir}/rle_unpack_P.c ${source_dir}/rle_lz4_unpack_P.c ${source_dir}/rle_asset_P.c)
  endif()
  add_library(${target} STATIC ${sources})
  if(language STREQUAL "C")
    set_target_properties(${target} PROPERTIES C_STANDARD 90 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
  else()
    set_source_files_properties(${sources} PROPERTIES LANGUAGE CXX)
  endif()
  check_compiler_flag(${language} "-ffunction-sections -fdata-sections" RLEARRAY_${language}_TAKES_SECTIONS_FLAGS)
  if(RLEARRAY_${language}_TAKES_SECTIONS_FLAGS)
    target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)
  endif()
  # Position-independent, so that it links into shared libraries as well;
  # a bare-metal firmware has none and would only pay for the indirection.
  if(NOT CMAKE_SYSTEM_NAME STREQUAL "Generic")
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
  target_sources(${target} PUBLIC FILE_SET HEADERS BASE_DIRS ${source_dir} FILES ${source_dir}/rle_unpack.h)
endfunction()
