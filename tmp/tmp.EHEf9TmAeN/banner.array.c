/* banner: packed from banner.txt by rlearray. Made by the build: do not edit. */
#include "banner.h"

const unsigned char banner[BANNER_SIZE]
#ifdef __AVR__
    PROGMEM
#endif
={
69,1,0,0,0,63,61,10,0,63,32,10,0,9,32,97,32,112,97,99,107,
101,100,32,97,114,114,97,121,44,32,117,110,112,97,99,107,101,100,32,97,116,
32,115,116,97,114,116,32,97,110,100,32,99,104,101,99,107,101,100,0,8,32,
10,0,63,32,10,0,63,61,10,
};
