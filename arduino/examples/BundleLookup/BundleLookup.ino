/* Finds texts of a bundle in flash by their names and prints them on
 * Serial; a name the bundle lacks is found as NULL. Only the one text
 * being printed is copied into RAM.
 *
 * texts.h and texts.array.c were made on the computer from the folder
 * texts/ (the long rule packed, the short texts kept as they are):
 *     rlearray-embed --bundle=texts --auto --form=list --directory=texts */
#include <rle_unpack.h>

#include "texts.h"

#ifndef __AVR__
#error "This example reads program memory with the AVR functions: choose an AVR board (Uno, Mega, ...)"
#endif

/* Room for the longest text and a 0 byte after it. */
static char text[TEXTS_LARGEST_UNPACKED_SIZE + 1];

static void print_text(const char *name) {
    const rle_flash_asset *entry = texts_find(name);
    long length;
    Serial.print(name);
    Serial.print(F(": "));
    if (entry == NULL) {
        Serial.println(F("not in the bundle"));
        return;
    }
    length = rle_asset_unpack_P(entry, (unsigned char *)text, sizeof text - 1);
    if (length < 0) {
        Serial.println(F("damaged"));
        return;
    }
    text[length] = '\0';
    Serial.print(text);
}

void setup() {
    Serial.begin(9600);
    Serial.print(F("texts: "));
    Serial.print(TEXTS_COUNT);
    Serial.println(F(" files"));
    print_text("en.txt");
    print_text("de.txt");
    print_text("fr.txt");
    print_text("rule.txt");
    print_text("es.txt");
    Serial.println(F("done"));
}

void loop() {}
