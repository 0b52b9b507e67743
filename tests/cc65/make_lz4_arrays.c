/* Writes each input of the 6502 check as an LZ4 array in C source into the
 * folder given (NAME_lz4.c, declaring NAME_lz4): the length with its top bit
 * set, then liblz4's level-12 block of the bytes. liblz4 serves the tests
 * alone. */
#include <lz4.h>
#include <lz4hc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "test_inputs.h"

static int write_array(FILE *file, const char *name, const unsigned char *array, unsigned long size) {
    unsigned long at;
    (void)fprintf(file, "static const unsigned char %s_lz4[] = {", name);
    for (at = 0; at < size; ++at) {
        (void)fprintf(file, "%s%u", at % 24 == 0 ? "\n" : "", array[at]);
        (void)fputc(at + 1 < size ? ',' : '\n', file);
    }
    (void)fputs("};\n", file);
    return !ferror(file);
}

static int write_input(const char *folder, int name) {
    const unsigned long length = test_input_length(name);
    /* The largest block LZ4 can make from length bytes, so compression cannot run out of room;
       array gets 4 more bytes for the header. */
    const int bound = LZ4_compressBound((int)length);
    char path[1024];
    char *bytes = malloc(length);
    unsigned char *array = malloc((size_t)bound + 4);
    FILE *file = NULL;
    test_input input;
    unsigned long at;
    int written;
    int ok = 0;
    if (bytes != NULL && array != NULL && strlen(folder) + 32 <= sizeof path) {
        test_input_start(&input, name);
        for (at = 0; at < length; ++at) {
            bytes[at] = (char)test_input_next(&input);
        }
        /* The block goes after the four header bytes; a result of 0 or less means compression
           failed, and then no file is opened. */
        written = LZ4_compress_HC(bytes, (char *)array + 4, (int)length, bound, LZ4HC_CLEVEL_MAX);
        /* Little-endian 32-bit length with the top bit set; 70000 is 0x011170, giving 0x70, 0x11,
           0x01, 0x80. */
        array[0] = (unsigned char)length;
        array[1] = (unsigned char)(length >> 8);
        array[2] = (unsigned char)(length >> 16);
        array[3] = (unsigned char)(length >> 24 | 0x80);
        (void)sprintf(path, "%s/%s_lz4.c", folder, test_input_file_name(name));
        file = written > 0 ? fopen(path, "w") : NULL;
        ok = file != NULL && write_array(file, test_input_file_name(name), array, (unsigned long)written + 4);
        /* fclose is called before ok is tested, so an opened file is closed even when writing it
           failed. */
        ok = file != NULL && fclose(file) == 0 && ok;
    }
    /* Both buffers are freed on every path; free does nothing with a NULL left by a failed malloc. */
    free(bytes);
    free(array);
    return ok;
}

int main(int argc, char **argv) {
    int name;
    if (argc != 2) {
        (void)fputs("usage: make_lz4_arrays folder\n", stderr);
        return 1;
    }
    for (name = 0; name < INPUT_COUNT; ++name) {
        if (!write_input(argv[1], name)) {
            (void)fprintf(stderr, "cannot write %s into %s\n", test_input_file_name(name), argv[1]);
            return 1;
        }
    }
    return 0;
}
