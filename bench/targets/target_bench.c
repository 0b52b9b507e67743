/* One measurement of the unpacker on a small machine: VARIANT chooses what
 * the program does with the mixed asset of asset.h (made by bench/targets.py):
 *   0  nothing (the baseline the others are measured against)
 *   1  memcpy of the unpacked length
 *   2  rle_unpack
 *   3  rle_reader_init, then rle_read in 64-byte pieces
 *   5  rle_lz4_unpack of the asset's LZ4 array
 * Each variant checks what it wrote against the asset and exits with 0 when
 * it matches. On the AVR Timer 1 at the CPU clock counts the cycles of the
 * step and the program prints them; on the 6502 sim65 counts the whole run,
 * and the runner subtracts the baseline's count. Plain C89. */
#include <string.h>

#include "asset.h"
#include "rle_unpack.h"

#if defined(__AVR__)
#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/sleep.h>
#endif

static unsigned char out[ASSET_SIZE];
static unsigned long cycles;
/* Keeps both arrays in every variant, the baseline included. */
static const unsigned char *volatile kept;
/* The result of the steps that have none, read so that every variant checks
 * it alike. */
static volatile long announced = ASSET_SIZE;
/* Whether the bytes differ: checked in every variant, heeded where they are
 * made. */
static volatile int verdict;

#if defined(__AVR__)
static volatile unsigned int overflows;

ISR(TIMER1_OVF_vect) { ++overflows; }

/* Keeps the compiler from moving the step's stores across the timer. */
#define BARRIER() __asm__ __volatile__("" ::: "memory")

static void start(void) {
    overflows = 0;
    TCNT1 = 0;
    TIFR1 = 1 << TOV1;
    TIMSK1 = 1 << TOIE1;
    sei();
    TCCR1B = 1 << CS10; /* the CPU clock, undivided */
    BARRIER();
}

static void stop(void) {
    unsigned int low;
    BARRIER();
    low = TCNT1;
    TCCR1B = 0;
    cli();
    if ((TIFR1 & (1 << TOV1)) && low < 0x8000U) {
        ++overflows; /* one that came before low was read, not yet counted */
    }
    cycles = (unsigned long)overflows << 16 | low;
}

static void put(char c) {
    while (!(UCSR0A & (1 << UDRE0))) {
    }
    UDR0 = c;
}

static void put_number(unsigned long n) {
    char digits[10];
    int count = 0;
    do {
        digits[count++] = (char)('0' + n % 10);
        n /= 10;
    } while (n != 0);
    while (count > 0) {
        put(digits[--count]);
    }
}
#else
#define start()
#define stop()
#endif

static int differs(void) {
    /* The same work in every variant: no early exit. */
    unsigned char bad = 0;
    size_t i;
    for (i = 0; i < ASSET_SIZE; ++i) {
        bad |= (unsigned char)(out[i] ^ asset_raw[i]);
    }
    return bad != 0;
}

int main(void) {
    long result;
#if VARIANT == 3
    rle_reader reader;
    size_t done = 0;
    long count;
    unsigned char probe;
#endif
    start();
#if VARIANT == 0
    result = announced;
#elif VARIANT == 1
    memcpy(out, asset_raw, ASSET_SIZE);
    result = announced;
#elif VARIANT == 2
    result = rle_unpack(asset_packed, sizeof asset_packed, out, sizeof out);
#elif VARIANT == 5
    result = rle_lz4_unpack(asset_lz4, sizeof asset_lz4, out, sizeof out);
#elif VARIANT == 3
    rle_reader_init(&reader, asset_packed, sizeof asset_packed);
    while (done < sizeof out &&
           (count = rle_read(&reader, out + done, sizeof out - done < 64 ? sizeof out - done : 64)) > 0) {
        done += (size_t)count;
    }
    /* And the end of the tokens, as a program that streams checks it. */
    result = rle_read(&reader, &probe, 1) == 0 ? (long)done : -1;
#endif
    stop();
    kept = asset_packed;
    kept = asset_lz4;
    kept = asset_raw;
    verdict = differs();
    result = result == ASSET_SIZE && (VARIANT == 0 || !verdict) ? 0 : 1;
#if defined(__AVR__)
    put_number(cycles);
    put(result == 0 ? ' ' : '!');
    put('\n');
    cli();
    sleep_cpu();
#endif
    return (int)result;
}
