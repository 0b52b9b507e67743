#ifndef FLASH_UNPACKER_H
#define FLASH_UNPACKER_H

/* Whether rle_unpack_P and rle_read_P agree with rle_unpack and rle_read on
 * every case, each one said on UART0 where not. */
int flash_unpacker_matches(void);

#endif
