# find_package(rlearray CONFIG): the programs rlearray::rlearray and
# rlearray::rawarray, the unpacker library rlearray::rle_unpack (with its
# include directory), and the functions rle_embed() and raw_embed().
include(${CMAKE_CURRENT_LIST_DIR}/rlearrayTargets.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/RleEmbed.cmake)
