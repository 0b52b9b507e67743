# Cross build for s390x (64-bit, big-endian) with Debian's cross compiler
# (g++-s390x-linux-gnu). Programs and tests run under qemu-user with the
# cross sysroot (libc6-s390x-cross) as their root for libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)

# Its old name, BYTEARRAYS_SYSROOT, is still taken when the new one is not given.
if(DEFINED BYTEARRAYS_SYSROOT AND NOT DEFINED RLEARRAY_SYSROOT)
  set(RLEARRAY_SYSROOT ${BYTEARRAYS_SYSROOT})
endif()
set(RLEARRAY_SYSROOT /usr/s390x-linux-gnu CACHE PATH "Libraries and headers of the s390x system")
set(CMAKE_FIND_ROOT_PATH ${RLEARRAY_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-s390x -L ${RLEARRAY_SYSROOT})
