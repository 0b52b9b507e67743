/* The arrays checked against each other, where no file system is. */
#ifndef CHECK_ARRAYS_H
#define CHECK_ARRAYS_H

/* The banner unpacked, or NULL when it did not unpack; its length in *size. */
const unsigned char *unpacked_banner(long *size);

/* NULL when the bundle holds banner.txt as the banner holds it and
 * motto.txt, else what is wrong. */
const char *check_bundle(void);

#endif
