/* Writes the LZ4 array of a file, as the unpacker reads it: the length with
 * its top bit set, least significant byte first, then liblz4's level-12
 * block. The benchmarks' maker of LZ4 arrays; liblz4 is theirs and the
 * tests' alone.
 *   lz4_array INPUT OUTPUT */
#include <lz4.h>
#include <lz4hc.h>
#include <stdio.h>
#include <stdlib.h>

/* The block of size bytes at input under the header into output; 0 when
 * written. */
static int write_array(const char *input, long size, const char *output) {
    const int bound = LZ4_compressBound((int)size);
    char *array = malloc((size_t)bound + 4);
    FILE *file;
    int written;
    int failed = 1;
    if (array != NULL) {
        written = LZ4_compress_HC(input, array + 4, (int)size, bound, LZ4HC_CLEVEL_MAX);
        array[0] = (char)size;
        array[1] = (char)(size >> 8);
        array[2] = (char)(size >> 16);
        array[3] = (char)((unsigned long)size >> 24 | 0x80);
        file = written > 0 ? fopen(output, "wb") : NULL;
        if (file != NULL) {
            failed = fwrite(array, 1, (size_t)written + 4, file) != (size_t)written + 4;
            failed = fclose(file) != 0 || failed;
        }
    }
    free(array);
    return failed;
}

int main(int argc, char **argv) {
    FILE *file;
    long size;
    char *input;
    int failed = 1;
    if (argc != 3 || (file = fopen(argv[1], "rb")) == NULL) {
        (void)fputs("usage: lz4_array INPUT OUTPUT\n", stderr);
        return 2;
    }
    if (fseek(file, 0, SEEK_END) == 0 && (size = ftell(file)) >= 0 && size <= LZ4_MAX_INPUT_SIZE &&
        fseek(file, 0, SEEK_SET) == 0 && (input = malloc((size_t)size + 1)) != NULL) {
        if (fread(input, 1, (size_t)size, file) == (size_t)size) {
            failed = write_array(input, size, argv[2]);
        }
        free(input);
    }
    (void)fclose(file);
    return failed;
}
