/* Writes the embedded array to the file named by its one argument. */
#include <stdio.h>

#include "data.h"

int main(int argc, char **argv) {
    FILE *out;
    int failed;
    if (argc != 2) {
        (void)fputs("usage: consumer OUTPUT\n", stderr);
        return 1;
    }
    out = fopen(argv[1], "wb");
    if (out == NULL) {
        perror(argv[1]);
        return 1;
    }
    failed = fwrite(data, 1, DATA_SIZE, out) != DATA_SIZE;
    failed |= fclose(out) != 0;
    if (failed) {
        perror(argv[1]);
    }
    return failed;
}
