# The configure check of FORM embed, for rle_embed(), raw_embed() and
# rle_bundle(): the definition's initializer is C23's #embed of NAME.bin, so
# the compiler of the language that compiles the definition (for a C++-only
# project, the C++ stand-in's) must take #embed. It is asked once per
# language, with a file taken in as the definition takes NAME.bin; a compiler
# that cannot stops the configure with a message, before any build would stop
# at the definition's #error. FORM embed is never a default.
#
#   _rlearray_check_embed_form(<caller> <language>)
include_guard(GLOBAL)

function(_rlearray_check_embed_form caller language)
  set(result RLEARRAY_${language}_TAKES_EMBED)
  if(NOT DEFINED ${result})
    set(folder "${CMAKE_BINARY_DIR}/CMakeFiles/rlearray-embed-check")
    file(MAKE_DIRECTORY "${folder}")
    file(WRITE "${folder}/probe.bin" "rle")
    # The definition's own checks and silencing, around one byte array.
    set(probe "\"${folder}/probe.bin\"")
    string(CONCAT source
           "#if !defined(__has_embed)\n#error no #embed\n#else\n#if !__has_embed(${probe})\n#error no probe\n"
           "#endif\n#endif\n#if defined(__clang__)\n#pragma clang diagnostic ignored \"-Wc23-extensions\"\n#endif\n"
           "const unsigned char rlearray_probe[3] = {\n#embed ${probe}\n};\n"
           "int rlearray_probe_first(void) { return rlearray_probe[0]; }\n")
    # A library, not a program: a cross compiler for a bare board links nothing by itself.
    set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
    include(CheckSourceCompiles)
    check_source_compiles(${language} "${source}" ${result})
  endif()
  if(NOT ${result})
    # The forms this compiler takes instead: string and incbin need the GNU family, string C.
    if(NOT CMAKE_${language}_COMPILER_ID MATCHES "^(GNU|Clang|AppleClang)$")
      set(alternatives "list")
    elseif(language STREQUAL "C")
      set(alternatives "list, string or incbin")
    else()
      set(alternatives "list or incbin")
    endif()
    message(FATAL_ERROR "${caller}: FORM embed needs a compiler that takes C23's #embed (such as Clang 19 or "
                        "GCC 15), and ${language} is compiled here by ${CMAKE_${language}_COMPILER_ID} "
                        "${CMAKE_${language}_COMPILER_VERSION}, which does not: use FORM ${alternatives}")
  endif()
endfunction()
