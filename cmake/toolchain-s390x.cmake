# Cross build for s390x (64-bit, big-endian), run under qemu-s390x.
set(RLEARRAY_CROSS_TRIPLE s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-debian-cross.cmake)
