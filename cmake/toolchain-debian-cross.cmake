# What the cross builds with Debian's cross compilers (g++-TRIPLE) share. The
# file of each machine sets RLEARRAY_CROSS_TRIPLE (e.g. s390x-linux-gnu) and
# includes this one. Programs and tests run under qemu-user with the cross
# sysroot (libc6-ARCH-cross) as their root for libraries; a machine whose
# qemu is named otherwise than its processor sets RLEARRAY_CROSS_QEMU first.
set(CMAKE_SYSTEM_NAME Linux)
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR "${RLEARRAY_CROSS_TRIPLE}")
set(CMAKE_C_COMPILER ${RLEARRAY_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${RLEARRAY_CROSS_TRIPLE}-g++)

set(RLEARRAY_SYSROOT /usr/${RLEARRAY_CROSS_TRIPLE} CACHE PATH "Libraries and headers of the ${CMAKE_SYSTEM_PROCESSOR} system")
set(CMAKE_FIND_ROOT_PATH ${RLEARRAY_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The compiler checks read this file again in projects of their own, which
# see neither the cache nor the variables of the machine's file otherwise: a
# sysroot given with -DRLEARRAY_SYSROOT reaches them too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES RLEARRAY_CROSS_TRIPLE RLEARRAY_CROSS_QEMU RLEARRAY_SYSROOT)
list(REMOVE_DUPLICATES CMAKE_TRY_COMPILE_PLATFORM_VARIABLES)

if(NOT RLEARRAY_CROSS_QEMU)
  set(RLEARRAY_CROSS_QEMU qemu-${CMAKE_SYSTEM_PROCESSOR})
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/${RLEARRAY_CROSS_QEMU} -L ${RLEARRAY_SYSROOT})
