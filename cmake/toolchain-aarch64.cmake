# Cross build for aarch64 (64-bit ARM, little-endian) with Debian's cross compiler
# (g++-aarch64-linux-gnu). Programs and tests run under qemu-user with the
# cross sysroot (libc6-aarch64-cross) as their root for libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Its old name, BYTEARRAYS_SYSROOT, is still taken when the new one is not given.
if(DEFINED BYTEARRAYS_SYSROOT AND NOT DEFINED RLEARRAY_SYSROOT)
  set(RLEARRAY_SYSROOT ${BYTEARRAYS_SYSROOT})
endif()
set(RLEARRAY_SYSROOT /usr/aarch64-linux-gnu CACHE PATH "Libraries and headers of the aarch64 system")
set(CMAKE_FIND_ROOT_PATH ${RLEARRAY_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-aarch64 -L ${RLEARRAY_SYSROOT})
