# Cross build for aarch64 (64-bit ARM, little-endian), run under qemu-aarch64.
set(RLEARRAY_CROSS_TRIPLE aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-debian-cross.cmake)
