/* Writes the inputs of the 6502 check into the folder given, one file each,
 * for rlearray to pack. */
#include <stdio.h>
#include <string.h>

#include "test_inputs.h"

static int write_input(const char *folder, int name) {
    char path[1024];
    FILE *file;
    test_input input;
    unsigned long at;
    int ok;
    /* The 32 bytes cover the slash, the longest name (14 characters), ".bin" and the terminator,
       so sprintf stays inside path. */
    if (strlen(folder) + 32 > sizeof path) {
        return 0;
    }
    (void)sprintf(path, "%s/%s.bin", folder, test_input_file_name(name));
    file = fopen(path, "wb");
    if (file == NULL) {
        return 0;
    }
    test_input_start(&input, name);
    for (at = 0; at < test_input_length(name); ++at) {
        (void)putc(test_input_next(&input), file); /* ferror tells below */
    }
    /* Single putc failures go unchecked; the stream's error flag, read before fclose, catches any
       of them, and a failing fclose also fails the input. */
    ok = !ferror(file);
    return fclose(file) == 0 && ok;
}

int main(int argc, char **argv) {
    int name;
    if (argc != 2) {
        (void)fputs("usage: make_inputs folder\n", stderr);
        return 1;
    }
    for (name = 0; name < INPUT_COUNT; ++name) {
        /* Stops at the first input that cannot be written, leaving the files already written in
           place. */
        if (!write_input(argv[1], name)) {
            (void)fprintf(stderr, "cannot write %s into %s\n", test_input_file_name(name), argv[1]);
            return 1;
        }
    }
    return 0;
}
