# Builds tests/consumer against rlearray the way another project does, runs
# its programs, and checks that an array is made again exactly when it must
# be and recompiled exactly when it changed, in each form, in C, in C++
# alone and in both with a multi-config generator, with paths that hold ;,
# spaces, quotes and non-ASCII letters; that a file that does not pack fails
# the build leaving nothing behind; and that the calls that cannot work stop
# the configure. Run with -DWORK=<new folder> and one of
#   -DBUILD=<build dir>      installs that build into WORK/prefix and uses the package,
#   -DPREFIX=<prefix>        uses the package installed there,
#   -DSUBPROJECT=<checkout>  adds the checkout with add_subdirectory;
# optionally -DGENERATOR=<generator>, -DC_COMPILER=<compiler>, -DCXX_COMPILER=<compiler> and
# -DLINKER_FLAGS=<flags> for the consumer's build, -DEXPECT_EMBED=ON where
# those compilers take #embed, which then must build FORM embed, and
# -DREFUSALS=OFF to leave out the refused calls, which CMake alone decides (a
# build whose programs differ only in how they are compiled checks nothing
# new there). Removes WORK afterwards.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/check_common.cmake)

# Builds and checks what ran: `EMBEDDED` the arrays that must have been made
# again (each build step names its input file), `COMPILED` the definitions
# that must have been compiled again; nothing else may have been, and
# nothing at all may be linked when none was. Any generator prints what it does.
set(all_inputs banner.txt motto.txt)
function(build_expecting situation)
  cmake_parse_arguments(PARSE_ARGV 1 EXPECT "" "" "EMBEDDED;COMPILED")
  run(${CMAKE_COMMAND} --build ${build} --parallel 4 ${build_options})
  foreach(input IN LISTS all_inputs)
    string(REGEX MATCH "(Packing|Embedding|Storing) ${input} into" made "${output}")
    if(input IN_LIST EXPECT_EMBEDDED AND NOT made)
      fail("${situation}: ${input} was not embedded again:\n${output}")
    elseif(NOT input IN_LIST EXPECT_EMBEDDED AND made)
      fail("${situation}: ${input} was embedded again:\n${output}")
    endif()
  endforeach()
  foreach(name banner motto)
    string(REGEX MATCH "${name}\\.array\\.cc?\\.o" compiled "${output}")
    if(name IN_LIST EXPECT_COMPILED AND NOT compiled)
      fail("${situation}: ${name}.array.c was not compiled again:\n${output}")
    elseif(NOT name IN_LIST EXPECT_COMPILED AND compiled)
      fail("${situation}: ${name}.array.c was compiled again:\n${output}")
    endif()
  endforeach()
  if(NOT EXPECT_COMPILED AND output MATCHES "Linking")
    fail("${situation}: a program was linked again:\n${output}")
  endif()
endfunction()

# Each program compares its arrays with the files.
function(run_consumers)
  set(programs ${consumers})
  # Built where the compiler takes #embed.
  if(EXISTS ${build}/${config_folder}consumer_embed)
    list(APPEND programs consumer_embed)
  elseif(EXPECT_EMBED)
    message(FATAL_ERROR "the consumer built no FORM embed program with a compiler that takes #embed")
  endif()
  foreach(program IN LISTS programs)
    run(${build}/${config_folder}${program} ${source}/packed/banner.txt ${source}/raw/motto.txt)
  endforeach()
  if(odd_paths)
    # Each path whole, ; and all.
    execute_process(COMMAND ${build}/consumer_odd "${source}/odd'; é/ban;ner é.txt" "${source}/odd'; é/mot'to é.txt"
                    RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(failed)
      fail("consumer_odd failed: ${out}")
    endif()
  endif()
endfunction()

# Each definition is in the form its call asked for, and the raw array of
# headers lies in its section, aligned to 64.
function(check_placement)
  foreach(form list string incbin)
    set(definition "${build}/embedded/consumer_${form}/${config_folder}banner.array.c")
    if(NOT EXISTS "${definition}")
      continue()
    endif()
    file(READ "${definition}" text)
    if(text MATCHES "\\.incbin")
      set(found incbin)
    elseif(text MATCHES "[0-9]+, *[0-9]+, *[0-9]+,")
      set(found list)
    else()
      set(found string)
    endif()
    if(NOT found STREQUAL form)
      fail("${kind}: the definition asked for in FORM ${form} is in FORM ${found}:\n${text}")
    endif()
  endforeach()
  file(GLOB_RECURSE objects "${build}/CMakeFiles/headers.dir/*motto.array.c*.o")
  if(NOT objects)
    fail("${kind}: headers has no object of motto's definition")
  endif()
  list(GET objects 0 object)
  run(objdump -h "${object}")
  if(NOT output MATCHES "\\.rodata\\.motto +[0-9a-f]+ +[0-9a-f]+ +[0-9a-f]+ +[0-9a-f]+ +2\\*\\*6")
    fail("${kind}: motto is not in the section .rodata.motto, aligned to 64:\n${output}")
  endif()
endfunction()

# Gives a file other bytes of the same size: only what it holds tells.
function(change_bytes)
  set(file "${ARGV}") # a path holding ; comes as several arguments
  file(READ "${file}" text)
  string(REPLACE "e" "E" changed "${text}")
  if(changed STREQUAL text)
    string(REPLACE "E" "e" changed "${text}")
  endif()
  file(WRITE "${file}" "${changed}")
endfunction()

file(REMOVE_RECURSE ${WORK})
if(DEFINED BUILD)
  set(PREFIX ${WORK}/prefix)
  run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX})
endif()
if(DEFINED SUBPROJECT)
  set(take_in -DRLEARRAY_SOURCE_DIR=${SUBPROJECT})
else()
  set(take_in -DCMAKE_PREFIX_PATH=${PREFIX})
endif()
set(options ${take_in})
if(C_COMPILER)
  list(APPEND options -DCMAKE_C_COMPILER=${C_COMPILER})
endif()
if(CXX_COMPILER)
  list(APPEND options -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
endif()
if(LINKER_FLAGS)
  list(APPEND options -DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS})
endif()
if(NOT GENERATOR)
  set(GENERATOR "Unix Makefiles")
endif()

# The builds: the consumer's languages, the generator, and whether it is the
# one that runs every check (the others check what differs for them).
set(builds c cxx mixed)
set(c_languages C)
set(c_generator ${GENERATOR})
set(cxx_languages CXX)
set(cxx_generator "Unix Makefiles")
set(mixed_languages C,CXX)
set(mixed_generator "Ninja Multi-Config")
find_program(ninja_path ninja)
foreach(kind IN LISTS builds)
  if(${kind}_generator MATCHES "Ninja" AND NOT ninja_path)
    message(STATUS "${kind}: no ninja, not built")
    continue()
  endif()
  # A fresh copy of the consumer each, so that touching its inputs leaves the
  # checkout alone; the build folder's name holds a space and a non-ASCII letter.
  set(source "${WORK}/${kind}/consumer")
  set(build "${WORK}/${kind}/build é")
  file(COPY ${CMAKE_CURRENT_LIST_DIR}/consumer/ DESTINATION ${source})
  if(kind STREQUAL "c")
    set(odd_paths TRUE)
    file(MAKE_DIRECTORY "${source}/odd'; é")
    file(COPY_FILE ${source}/packed/banner.txt "${source}/odd'; é/ban;ner é.txt")
    file(COPY_FILE ${source}/raw/motto.txt "${source}/odd'; é/mot'to é.txt")
  else()
    set(odd_paths FALSE)
  endif()
  set(build_options "")
  set(config_folder "")
  set(configure_options -G ${${kind}_generator} -DCONSUMER_LANGUAGES=${${kind}_languages})
  if(${kind}_generator STREQUAL "Ninja Multi-Config")
    # The configurations in one run: they must keep their files apart.
    list(APPEND configure_options -DCONSUMER_CONFIGURATIONS=Debug,Release -DCMAKE_CROSS_CONFIGS=all)
    set(build_options --target all:all)
    set(config_folder Release/)
  endif()
  run(${CMAKE_COMMAND} -S ${source} -B ${build} ${options} ${configure_options})
  if(${kind}_languages STREQUAL "CXX")
    set(consumers consumer consumer_list consumer_incbin consumer_auto consumer_lz4 headers)
  else()
    set(consumers consumer consumer_list consumer_string consumer_incbin consumer_auto consumer_lz4 headers)
  endif()

  build_expecting("${kind}: first build" EMBEDDED ${all_inputs} COMPILED banner motto)
  run_consumers()
  check_placement()
  if(config_folder)
    set(config_folder Debug/)
    run_consumers()
    set(config_folder Release/)
  endif()
  build_expecting("${kind}: unchanged rebuild")
  # A file touched but unchanged is embedded again, which rewrites nothing.
  file(TOUCH ${source}/packed/banner.txt)
  build_expecting("${kind}: banner.txt touched" EMBEDDED banner.txt)
  build_expecting("${kind}: unchanged rebuild after the touch")
  # New bytes of the same size: the arrays of every form, incbin too, follow.
  change_bytes(${source}/packed/banner.txt)
  change_bytes(${source}/raw/motto.txt)
  if(odd_paths)
    change_bytes("${source}/odd'; é/ban;ner é.txt")
  endif()
  build_expecting("${kind}: new bytes" EMBEDDED ${all_inputs} COMPILED banner motto)
  run_consumers()
  if(NOT kind STREQUAL "c")
    continue()
  endif()

  if(DEFINED SUBPROJECT)
    file(TOUCH ${build}/rlearray/rlearray-embed)
  else()
    file(TOUCH ${PREFIX}/bin/rlearray-embed)
  endif()
  build_expecting("${kind}: program changed" EMBEDDED ${all_inputs})

  execute_process(COMMAND ${CMAKE_COMMAND} --build ${build} --target unpackable
                  RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(FIND "${output}" "rlearray-embed: " reason)
  if(NOT failed OR reason EQUAL -1)
    fail("packing a file that does not pack did not fail with the program's reason:\n${output}")
  endif()
  # Nothing half made stays behind for the next build to take.
  file(GLOB left ${build}/embedded/unpackable/motto.* ${build}/embedded/unpackable/.motto.*)
  list(REMOVE_ITEM left ${build}/embedded/unpackable/motto.c)
  if(left)
    fail("the failed conversion left ${left}")
  endif()

  if(DEFINED REFUSALS AND NOT REFUSALS)
    continue()
  endif()
  # Each refused call stops the configure with its own message.
  set(refused twice digit_first implementation_name keyword standard_name bundle_name upper_case constant
              unknown_option auto_raw alignment form foreign_string foreign_incbin no_embed foreign_section
              twice_bundle without_value codec codec_auto codec_raw bundle_codec bundle_codec_raw bundle_codec_auto
              foreign_bundle_section)
  set(messages
      "raw_embed: consumer already embeds an array named banner"
      "raw_embed: the name \"2motto\" is not a C identifier"
      "raw_embed: the name \"__motto\" is not a C identifier"
      "raw_embed: the name \"static\" is reserved"
      "raw_embed: the name \"errno\" is reserved"
      "rle_bundle: the name \"EOF\" is reserved"
      "raw_embed: the array MOTTO and the array motto of consumer would both be MOTTO in upper case"
      "raw_embed: the array banner_unpacked and the array banner of consumer would both be BANNER_UNPACKED_SIZE"
      "raw_embed: unknown argument COMPRESSED"
      "raw_embed: unknown argument AUTO"
      "raw_embed: ALIGN 12 is not a power of two"
      "raw_embed: FORM hex is not list, string, incbin or embed"
      "raw_embed: FORM string needs a GNU-family compiler (GCC, Clang), and C is compiled here by MSVC"
      "rle_embed: FORM incbin needs a GNU-family compiler (GCC, Clang), and C is compiled here by MSVC"
      "raw_embed: FORM embed needs a compiler that takes C23's #embed (such as Clang 19 or GCC 15), and C is compiled here by"
      "raw_embed: ALIGN and SECTION need a GNU-family compiler (GCC, Clang), and C is compiled here by MSVC"
      "rle_bundle: consumer already embeds an array named banner"
      "rle_bundle: FORM without a value"
      "rle_embed: CODEC takes rle, lz4 or smallest, not 'zip'"
      "rle_embed: CODEC chooses how the files are packed, which AUTO and RAW choose too: give one of them"
      "raw_embed: unknown argument CODEC"
      "rle_bundle: CODEC takes rle, lz4 or smallest, not 'LZ4'"
      "rle_bundle: CODEC chooses how the files are packed, which AUTO and RAW choose too: give one of them"
      "rle_bundle: CODEC chooses how the files are packed, which AUTO and RAW choose too: give one of them"
      "rle_bundle: ALIGN and SECTION need a GNU-family compiler (GCC, Clang), and C is compiled here by MSVC")
  foreach(function rle_embed raw_embed rle_bundle)
    list(APPEND refused ${function}_FORM ${function}_ALIGN ${function}_SECTION)
    list(APPEND messages "${function}: FORM bogus is not list, string, incbin or embed"
                         "${function}: ALIGN 3 is not a power of two"
                         "${function}: the section \"bad name\" is not a section name")
  endforeach()
  # One build folder for all, which finds the compiler only once.
  foreach(case message IN ZIP_LISTS refused messages)
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${source} -B ${WORK}/refused ${options} -DREFUSED=${case}
                    RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
    # The message may be wrapped across lines.
    string(REGEX REPLACE "[ \n]+" " " output "${output}")
    string(FIND "${output}" "${message}" refusal)
    if(NOT failed OR refusal EQUAL -1)
      fail("${case} was not refused with \"${message}\":\n${output}")
    endif()
  endforeach()
endforeach()
file(REMOVE_RECURSE ${WORK})
