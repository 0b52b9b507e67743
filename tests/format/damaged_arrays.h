/* Packed arrays with damage, each of which the unpacker must refuse, and the
   reader too, at any piece size: one table for the host's unit test, the
   6502 test and the AVR firmware. Plain C89; a program that wants the table
   elsewhere than in its data defines DAMAGED_ARRAY_STORAGE first (the AVR
   firmware keeps it in program memory with PROGMEM). */
#ifndef DAMAGED_ARRAYS_H
#define DAMAGED_ARRAYS_H

#ifndef DAMAGED_ARRAY_STORAGE
#define DAMAGED_ARRAY_STORAGE
#endif

/* The most bytes a damaged array here has. */
#define DAMAGED_ARRAY_MOST 12

/* The name is kept in the entry, so that a table in program memory keeps it
   there too. */
struct damaged_array {
    char what[48];
    unsigned char size;
    unsigned char bytes[DAMAGED_ARRAY_MOST];
};

/* The header (the length, least significant byte first), then tokens. */
static const struct damaged_array damaged_arrays[] DAMAGED_ARRAY_STORAGE = {
    {"no header", 0, {0}},
    {"cut header", 2, {1, 0}},
    {"header a byte short", 3, {5, 0, 0}},
    {"negative length", 4, {0, 0, 0, 0x80}},
    {"negative length with a token", 5, {1, 0, 0, 0x80, 'a'}},
    {"the largest length, one token", 5, {0xff, 0xff, 0xff, 0x7f, 'a'}},
    {"lone zero at the end", 6, {2, 0, 0, 0, 9, 0}},
    {"zero and a count without its value", 6, {5, 0, 0, 0, 0, 4}},
    {"count without value after literals", 8, {7, 0, 0, 0, 1, 2, 0, 4}},
    {"a run, fewer bytes than the header says", 7, {6, 0, 0, 0, 0, 4, 7}},
    {"a run of 3, fewer bytes than the header says", 7, {5, 0, 0, 0, 0, 2, 65}},
    {"literals, fewer bytes than the header says", 6, {5, 0, 0, 0, 'a', 'b'}},
    {"a run, more bytes than the header says", 7, {4, 0, 0, 0, 0, 4, 7}},
    {"literals, more bytes than the header says", 6, {1, 0, 0, 0, 'a', 'b'}},
    {"a run past the length", 7, {3, 0, 0, 0, 0, 9, 'x'}},
    {"a literal, then a run past the length", 8, {2, 0, 0, 0, 1, 0, 1, 5}},
    {"longest runs past a length of 300", 10, {44, 1, 0, 0, 0, 255, 1, 0, 255, 2}},
    {"trailing literal past the length", 8, {3, 0, 0, 0, 1, 2, 3, 4}},
    {"tokens with an empty length", 5, {0, 0, 0, 0, 1}},
};

#define DAMAGED_ARRAY_COUNT (sizeof damaged_arrays / sizeof damaged_arrays[0])

#endif
