/* Prints every entry of both bundles, found by its name: name, length, text;
 * then the text file embedded alone, as a string. */
#include <stdio.h>

#include "assets.h"
#include "listed.h"
#include "note.h"

static unsigned char room[ASSETS_LARGEST_UNPACKED_SIZE + LISTED_LARGEST_UNPACKED_SIZE + 1];

static int show(const rle_asset *table, int count, const rle_asset *(*find)(const char *)) {
    int i;
    for (i = 0; i < count; ++i) {
        const rle_asset *found = find(table[i].name);
        const long length = rle_asset_unpack(found, room, sizeof room - 1);
        if (found != &table[i] || length < 0) {
            printf("FAIL: %s\n", table[i].name);
            return 0;
        }
        room[length] = 0;
        printf("%s %ld %s", found->name, length, (const char *)room);
    }
    return 1;
}

int main(void) {
    if (!show(assets, ASSETS_COUNT, assets_find) || !show(listed, LISTED_COUNT, listed_find) ||
        NOTE_NUL_TERMINATED != 1 || sizeof note != NOTE_SIZE + 1) {
        return 1;
    }
    printf("note %s", (const char *)note);
    return 0;
}
