/* motto: the bytes of motto.txt, by rawarray. Made by the build: do not edit. */
#include "motto.h"

const unsigned char motto[MOTTO_SIZE]
#ifdef __AVR__
    PROGMEM
#endif
={
84,101,120,116,32,119,105,116,104,111,117,116,32,114,117,110,115,32,100,111,101,
115,32,110,111,116,32,112,97,99,107,44,32,115,111,32,105,116,32,105,115,32,
115,116,111,114,101,100,32,97,115,32,105,116,32,105,115,46,10,
};
