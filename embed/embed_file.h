// rlearray-embed for one file and for a bundle: each run from its checked
// options to its outputs in place.
#pragma once

#include "options.h"
#include "result.h"

namespace embed {

// INPUT as the array NAME: NAME.h, NAME.array.c, NAME.bin for the incbin
// form, and the depfile if asked for.
converter::Status embed_file(const Options &options);

// The bundle NAME of the files named or found under --directory.
converter::Status embed_bundle(const Options &options);

} // namespace embed
