/* The inputs of the 6502 check. The host makes them as files for rlearray to
 * pack; the 6502 makes them again, byte by byte, to check what it unpacked
 * without holding a copy. Plain C89, the same bytes where long is 32 or 64
 * bits. */
#ifndef TEST_INPUTS_H
#define TEST_INPUTS_H

enum test_input_name {
    INPUT_RUNS,           /* runs of 256 and 257, of zeros and of a value */
    INPUT_ZEROS,          /* single, double and triple zeros among literals */
    INPUT_MIXED,          /* a few KiB of runs and noise */
    INPUT_BEYOND_16_BITS, /* 70000 bytes: more than a 16-bit size_t counts */
    INPUT_COUNT
};

typedef struct test_input {
    int name;
    unsigned long left;   /* bytes still to make */
    unsigned long random; /* state of the generator */
    unsigned int segment; /* next entry of a fixed table */
    unsigned int stretch; /* bytes left of the current stretch */
    unsigned char value;
    int noise; /* the stretch is random bytes, not a run */
} test_input;

/* The file name the host gives the input, and the array name in it. */
const char *test_input_file_name(int name);

unsigned long test_input_length(int name);

void test_input_start(test_input *input, int name);

/* The next byte; call it test_input_length(name) times. */
unsigned char test_input_next(test_input *input);

#endif /* TEST_INPUTS_H */
