/* Reset for the Cortex-M3: the vector table, RAM set up as C expects it,
 * main, and main's result as the exit status of QEMU through semihosting. */
#include <stdint.h>
#include <string.h>

#include "semihosting.h"

extern unsigned char data_start[], data_end[], data_stored[], bss_start[], bss_end[], stack_top[];
int main(void);

/* Semihosting's "exit": QEMU leaves with 0 for a finished application and 1
 * for a run-time error. */
#define SYS_EXIT 0x18
#define ADP_STOPPED_APPLICATION_EXIT 0x20026
#define ADP_STOPPED_RUN_TIME_ERROR 0x20023

/* The argument: an address, or for SYS_EXIT the reason itself. */
static int semihost(int operation, uintptr_t argument) {
    register int r0 __asm__("r0") = operation;
    register uintptr_t r1 __asm__("r1") = argument;
    __asm__ volatile("bkpt 0xab" : "+r"(r0) : "r"(r1) : "memory");
    return r0;
}

void semihost_write(const char *text) { (void)semihost(SYS_WRITE0, (uintptr_t)text); }

static void stop(int status) {
    (void)semihost(SYS_EXIT, status == 0 ? ADP_STOPPED_APPLICATION_EXIT : ADP_STOPPED_RUN_TIME_ERROR);
    for (;;) {
    }
}

void reset(void) {
    /* The linker's symbols are addresses, not objects: their distance by number. */
    memcpy(data_start, data_stored, (uintptr_t)data_end - (uintptr_t)data_start);
    memset(bss_start, 0, (uintptr_t)bss_end - (uintptr_t)bss_start);
    stop(main());
}

static void fault(void) {
    semihost_write("firmware: fault\n");
    stop(1);
}

/* The initial stack pointer, then reset and the faults up to usage fault. */
__attribute__((section(".vectors"), used)) static void (*const vectors[])(void) = {
    (void (*)(void))stack_top, reset, fault, fault, fault, fault, fault,
};
