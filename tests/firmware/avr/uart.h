#ifndef UART_H
#define UART_H

void uart_start(void);
/* Writes text from program memory. */
void uart_write_P(const char *text_P);
void uart_write_number(long number);
/* Ends the run. */
void stop(void);

#endif
