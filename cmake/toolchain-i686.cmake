# Cross build for 32-bit x86 (i686), run under qemu-i386.
set(RLEARRAY_CROSS_TRIPLE i686-linux-gnu)
set(RLEARRAY_CROSS_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-debian-cross.cmake)

# Dynamically linked i686 programs hang in pthread_create under qemu-i386,
# so everything this build makes is linked statically. The sysroot serves the
# few programs the tests compile themselves (without threads, so they may
# stay dynamic).
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
