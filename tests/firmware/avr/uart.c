/* Text out on UART0, where simavr shows it, and the end of the run. */
#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/pgmspace.h>
#include <avr/sleep.h>

#include "uart.h"

#define BAUD 9600UL

void uart_start(void) {
    UBRR0 = (unsigned int)(F_CPU / 16 / BAUD - 1);
    UCSR0B = 1 << TXEN0;
    UCSR0C = 1 << UCSZ01 | 1 << UCSZ00; /* 8 data bits, no parity, 1 stop bit */
}

static void uart_put(char c) {
    while (!(UCSR0A & (1 << UDRE0))) {
    }
    UDR0 = (unsigned char)c;
}

void uart_write_P(const char *text_P) {
    char c;
    while ((c = (char)pgm_read_byte(text_P++)) != '\0') {
        uart_put(c);
    }
}

void uart_write_number(long number) {
    char digits[12];
    int count = 0;
    unsigned long magnitude = number < 0 ? 0UL - (unsigned long)number : (unsigned long)number;
    if (number < 0) {
        uart_put('-');
    }
    do {
        digits[count++] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (count > 0) {
        uart_put(digits[--count]);
    }
}

void stop(void) {
    /* simavr ends the run when the processor sleeps with interrupts off. */
    cli();
    sleep_enable();
    for (;;) {
        sleep_cpu();
    }
}
