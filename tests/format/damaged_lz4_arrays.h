/* LZ4 arrays with damage, each of which the LZ4 unpacker must refuse at the
   capacity given: one table for the host's unit test, the 6502 test and the
   AVR firmware. Plain C89; a program that wants the table elsewhere than in
   its data defines DAMAGED_ARRAY_STORAGE first (the AVR firmware keeps it in
   program memory with PROGMEM). */
#ifndef DAMAGED_LZ4_ARRAYS_H
#define DAMAGED_LZ4_ARRAYS_H

#ifndef DAMAGED_ARRAY_STORAGE
#define DAMAGED_ARRAY_STORAGE
#endif

/* The most bytes a damaged array here has. */
#define DAMAGED_LZ4_ARRAY_MOST 16

/* The room an unpacker is given unless an entry says less. */
#define DAMAGED_LZ4_ROOM 64

struct damaged_lz4_array {
    char what[48];
    unsigned char capacity;
    unsigned char size;
    unsigned char bytes[DAMAGED_LZ4_ARRAY_MOST];
};

/* The header (the length, least significant byte first, its top bit set),
   then the block: sequences of a token (literals in the high nibble, the
   match length less 4 in the low one, 15 going on in bytes after), the
   literals, a 2-byte offset and the match; the last sequence has literals
   alone. */
static const struct damaged_lz4_array damaged_lz4_arrays[] DAMAGED_ARRAY_STORAGE = {
    {"no header", DAMAGED_LZ4_ROOM, 0, {0}},
    {"cut header", DAMAGED_LZ4_ROOM, 3, {0, 0, 0}},
    {"header without a block", DAMAGED_LZ4_ROOM, 4, {0, 0, 0, 0x80}},
    {"run-length header, top bit clear", DAMAGED_LZ4_ROOM, 6, {1, 0, 0, 0, 0x10, 'a'}},
    {"the largest length", DAMAGED_LZ4_ROOM, 6, {0xff, 0xff, 0xff, 0xff, 0x10, 'a'}},
    {"a length of 64 KiB", DAMAGED_LZ4_ROOM, 6, {0, 0, 1, 0x80, 0x10, 'a'}},
    {"offset 0", DAMAGED_LZ4_ROOM, 12, {8, 0, 0, 0x80, 0x40, 'a', 'b', 'c', 'd', 0, 0, 0}},
    {"offset one before the start", DAMAGED_LZ4_ROOM, 12, {8, 0, 0, 0x80, 0x40, 'a', 'b', 'c', 'd', 5, 0, 0}},
    {"offset 65535 before the start",
     DAMAGED_LZ4_ROOM,
     12,
     {8, 0, 0, 0x80, 0x40, 'a', 'b', 'c', 'd', 0xff, 0xff, 0}},
    {"cut in the literal length", DAMAGED_LZ4_ROOM, 5, {20, 0, 0, 0x80, 0xf0}},
    {"literal length going on past the end", DAMAGED_LZ4_ROOM, 6, {20, 0, 0, 0x80, 0xf0, 255}},
    {"cut in the literals", DAMAGED_LZ4_ROOM, 7, {3, 0, 0, 0x80, 0x30, 'a', 'b'}},
    {"literal length past the end", DAMAGED_LZ4_ROOM, 9, {20, 0, 0, 0x80, 0xf0, 5, 'a', 'b', 'c'}},
    {"cut in the offset", DAMAGED_LZ4_ROOM, 10, {8, 0, 0, 0x80, 0x40, 'a', 'b', 'c', 'd', 4}},
    {"a match and no last sequence", DAMAGED_LZ4_ROOM, 11, {8, 0, 0, 0x80, 0x40, 'a', 'b', 'c', 'd', 4, 0}},
    {"cut in the match length", DAMAGED_LZ4_ROOM, 11, {24, 0, 0, 0x80, 0x4f, 'a', 'b', 'c', 'd', 4, 0}},
    {"match length going on past the end",
     DAMAGED_LZ4_ROOM,
     12,
     {24, 0, 0, 0x80, 0x4f, 'a', 'b', 'c', 'd', 4, 0, 255}},
    {"match length past the header's",
     DAMAGED_LZ4_ROOM,
     13,
     {30, 0, 0, 0x80, 0x4f, 'a', 'b', 'c', 'd', 4, 0, 200, 0}},
    {"match past the header's length", DAMAGED_LZ4_ROOM, 10, {4, 0, 0, 0x80, 0x10, 'a', 1, 0, 0x10, 'b'}},
    {"header longer than the block", DAMAGED_LZ4_ROOM, 10, {7, 0, 0, 0x80, 0x50, 'a', 'b', 'c', 'd', 'e'}},
    {"header shorter than the block", DAMAGED_LZ4_ROOM, 10, {4, 0, 0, 0x80, 0x50, 'a', 'b', 'c', 'd', 'e'}},
    {"empty length, a literal", DAMAGED_LZ4_ROOM, 6, {0, 0, 0, 0x80, 0x10, 'a'}},
    {"empty length, a token other than 0", DAMAGED_LZ4_ROOM, 5, {0, 0, 0, 0x80, 0x05}},
    {"literals after a match past the header's length",
     DAMAGED_LZ4_ROOM,
     14,
     {9, 0, 0, 0x80, 0x40, 'a', 'b', 'c', 'd', 4, 0, 0x20, 'x', 'y'}},
    {"capacity one short", 4, 10, {5, 0, 0, 0x80, 0x50, 'a', 'b', 'c', 'd', 'e'}},
    {"capacity one short of a match", 7, 12, {8, 0, 0, 0x80, 0x40, 'a', 'b', 'c', 'd', 4, 0, 0}},
};

#define DAMAGED_LZ4_ARRAY_COUNT (sizeof damaged_lz4_arrays / sizeof damaged_lz4_arrays[0])

#endif
