/* Output through the debugger's (here QEMU's) semihosting. */
#ifndef SEMIHOSTING_H
#define SEMIHOSTING_H

#define SYS_WRITE0 0x04

/* Writes text, ended by a zero byte, to QEMU's standard output. */
void semihost_write(const char *text);

#endif
