/* The arrays checked against each other on the Cortex-M3; the verdict
 * through semihosting. */
#include <stddef.h>

#include "check_arrays.h"
#include "semihosting.h"

int main(void) {
    const char *fault = check_bundle();
    if (fault != NULL) {
        semihost_write("FAIL: ");
        semihost_write(fault);
        return 1;
    }
    semihost_write("PASS: the banner and the bundle unpacked alike\n");
    return 0;
}
