/*
 * Makes each test input as a fixed stream of bytes, so the host can write it out and the 6502 can
 * rebuild it for comparison without storing a copy. test_input_start sets up the state for one
 * input. Each test_input_next call then gives one byte and draws a new stretch once the current
 * one is spent. The runs and zeros inputs walk a table of counted values. Mixed and beyond_16_bits
 * instead draw random stretches of zeros, of one value or of noise from a seeded generator.
 */
#include "test_inputs.h"

struct stretch {
    unsigned int count;
    unsigned char value;
};

/* Each table ends on a zero count, where sum_of stops; runs sums to 256+257+256+257+1 = 1027
   bytes. */
static const struct stretch runs[] = {{256, 'A'}, {257, 'B'}, {256, 0}, {257, 0}, {1, '!'}, {0, 0}};

/* Ends on a single zero: the array's last token is 0, 0. */
static const struct stretch zeros[] = {{1, 'a'}, {1, 0},   {1, 'b'},  {1, 'c'}, {2, 0}, {1, 'd'},
                                       {3, 0},   {1, 'e'}, {40, 'x'}, {1, 0},   {0, 0}};

const char *test_input_file_name(int name) {
    switch (name) {
    case INPUT_RUNS:
        return "runs";
    case INPUT_ZEROS:
        return "zeros";
    case INPUT_MIXED:
        return "mixed";
    default:
        return "beyond_16_bits";
    }
}

/* Adds the counts up to the terminating zero entry; zeros gives 1+1+1+1+2+1+3+1+40+1 = 52. */
static unsigned long sum_of(const struct stretch *table) {
    unsigned long sum = 0;
    while (table->count != 0) {
        sum += table->count;
        ++table;
    }
    return sum;
}

unsigned long test_input_length(int name) {
    switch (name) {
    case INPUT_RUNS:
        return sum_of(runs);
    case INPUT_ZEROS:
        return sum_of(zeros);
    case INPUT_MIXED:
        return 4000;
    default:
        return 70000UL;
    }
}

void test_input_start(test_input *input, int name) {
    input->name = name;
    input->left = test_input_length(name);
    input->random = 12345;
    input->segment = 0;
    input->stretch = 0;
    input->value = 0;
    input->noise = 0;
}

/* A 32-bit linear congruential generator; the high bits are the useful ones. */
static unsigned int random_below(test_input *input, unsigned int bound) {
    /* The mask keeps the state at 32 bits, so a 64-bit long gives the same sequence as a 32-bit
       one. */
    input->random = (input->random * 1103515245UL + 12345UL) & 0xFFFFFFFFUL;
    return (unsigned int)((input->random >> 16) % bound);
}

static void next_stretch(test_input *input) {
    const struct stretch *table = input->name == INPUT_RUNS ? runs : zeros;
    unsigned int kind;
    if (input->name == INPUT_RUNS || input->name == INPUT_ZEROS) {
        input->stretch = table[input->segment].count;
        input->value = table[input->segment].value;
        input->noise = 0;
        ++input->segment;
        return;
    }
    /* Longer runs beyond 16 bits keep that packed array small. */
    kind = random_below(input, 4);
    /* Kinds 0 and 1 are runs, of zero or of a random value; kinds 2 and 3 are noise, about half of
       all stretches. */
    input->noise = kind >= 2;
    if (kind == 0) {
        /* The +1 makes every stretch at least one byte long, so the loop in test_input_next ends
           after one draw. */
        input->stretch = random_below(input, input->name == INPUT_MIXED ? 200 : 700) + 1;
        input->value = 0;
    } else if (kind == 1) {
        input->stretch = random_below(input, input->name == INPUT_MIXED ? 60 : 700) + 1;
        input->value = (unsigned char)random_below(input, 256);
    } else {
        input->stretch = random_below(input, 16) + 1;
    }
}

unsigned char test_input_next(test_input *input) {
    /* Past the length it returns 0 without advancing the generator. */
    if (input->left == 0) {
        return 0;
    }
    --input->left;
    while (input->stretch == 0) {
        next_stretch(input);
    }
    --input->stretch;
    /* Noise draws a fresh random byte on each call, so every byte depends on all the bytes before
       it, and the stream must be read from the start and in order. */
    return input->noise ? (unsigned char)random_below(input, 256) : input->value;
}
