# Cross build for 32-bit x86 (i686) with Debian's cross compiler
# (g++-i686-linux-gnu). Programs and tests run under qemu-i386.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)

# Its old name, BYTEARRAYS_SYSROOT, is still taken when the new one is not given.
if(DEFINED BYTEARRAYS_SYSROOT AND NOT DEFINED RLEARRAY_SYSROOT)
  set(RLEARRAY_SYSROOT ${BYTEARRAYS_SYSROOT})
endif()
set(RLEARRAY_SYSROOT /usr/i686-linux-gnu CACHE PATH "Libraries and headers of the i686 system")
set(CMAKE_FIND_ROOT_PATH ${RLEARRAY_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Dynamically linked i686 programs hang in pthread_create under qemu-i386,
# so everything this build makes is linked statically.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
# The sysroot serves the few programs the tests compile themselves (without
# threads, so they may stay dynamic).
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-i386 -L ${RLEARRAY_SYSROOT})
