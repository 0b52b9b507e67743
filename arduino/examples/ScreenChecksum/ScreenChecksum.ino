/* Unpacks a 128x64 monochrome screen kept packed in flash, 32 bytes at a
 * time, and prints its length and CRC-32 on Serial: the whole screen
 * (1024 bytes) never needs to fit in RAM, only the piece being handled.
 *
 * screen.h and screen.array.c were made on the computer from screen.bin:
 *     rlearray-embed --packed --form=string screen.bin screen
 * A display driver would send each piece where this sketch sums it. */
#include <rle_unpack.h>

#include "screen.h"

#ifndef __AVR__
#error "This example reads program memory with the AVR functions: choose an AVR board (Uno, Mega, ...)"
#endif

static unsigned long crc32_update(unsigned long crc, const unsigned char *bytes, long count) {
    long i;
    int bit;
    for (i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320UL & (0UL - (crc & 1UL)));
        }
    }
    return crc;
}

void setup() {
    rle_reader_P reader;
    unsigned char piece[32];
    unsigned long crc = 0xFFFFFFFFUL;
    unsigned long length = 0;
    long got;

    Serial.begin(9600);
    rle_reader_init_P(&reader, screen, SCREEN_SIZE);
    while ((got = rle_read_P(&reader, piece, sizeof piece)) > 0) {
        crc = crc32_update(crc, piece, got);
        length += (unsigned long)got;
    }
    if (got < 0) {
        Serial.println(F("screen: damaged"));
    } else {
        Serial.print(F("screen: "));
        Serial.print(length);
        Serial.print(F(" bytes, crc32 "));
        Serial.println(crc ^ 0xFFFFFFFFUL, HEX);
    }
    Serial.println(F("done"));
}

void loop() {}
