// Every fixed text the programs print, in one place for the programs to
// format them; the end-to-end tests spell each one out as the user reads it.
// The formats are printf's; a line end is part of each message.
#pragma once

#include <cinttypes>

namespace converter::messages {

// The command line.
inline constexpr char kUsage[] = "Usage:\n%s input output arrayname\n";
inline constexpr char kVersion[] = "%s %s\n";
inline constexpr char kHelpArguments[] =
    "  input      the file to convert; a pipe such as /dev/stdin works too\n"
    "  output     the C source file to write; asks before overwriting one\n"
    "  arrayname  the name of the array it declares, used exactly as given\n";
inline constexpr char kRlearrayDescription[] =
    "Packs a file with run-length coding and writes it as a C array.";
inline constexpr char kRawarrayDescription[] = "Writes a file's bytes, as they are, as a C array.";

// The question before an existing output is overwritten, and the answers it
// echoes.
inline constexpr char kOverwriteQuestion[] =
    "Output file (%s) already exists.\nPress Y to overwrite or something else to cancel: ";
inline constexpr char kAnswerYes[] = "Y\n";
inline constexpr char kAnswerNo[] = "n\n";

// The files.
inline constexpr char kSameFile[] = "Output file (%s) is the input file; it is left as it is.\n";
inline constexpr char kOutputReplaced[] =
    "Output file (%s) was replaced while the question was asked; it is left as it is.\n";
inline constexpr char kCannotOpenOutput[] = "Cannot open output file (%s) for writing: %s\n";
inline constexpr char kInputMissing[] = "Input file (%s) doesn't exist.\n";
inline constexpr char kReadFailed[] = "Reading input file (%s) failed: %s\n";
inline constexpr char kWriteFailed[] = "Writing output file (%s) failed: %s\n";
inline constexpr char kCannotRemoveOutput[] = "The unfinished output (%s) could not be removed: %s\n";

// Memory.
inline constexpr char kOutOfMemory[] = "Out of memory (unable to allocate %zu bytes)\n";

// rlearray.
inline constexpr char kTooLargeToPack[] = "Input file (%s) is too large to pack: the limit is %zu bytes.\n";
inline constexpr char kDoesNotPay[] = "Output size would be larger than input size!\n"
                                      "Store data without rle instead. Aborting...\n";
inline constexpr char kInputEndedEarly[] =
    "Reading input file (%s) failed: it ended after %zu of its %zu bytes.\n";
inline constexpr char kInputSize[] = "Input size: %zu bytes\n";
inline constexpr char kOutputSizeOfNothing[] = "Output size: %zu bytes (n/a of input size)\nRate: n/a\n";
inline constexpr char kOutputSize[] = "Output size: %zu bytes (%2.2f%% of input size)\n";
inline constexpr char kRate[] = "Rate: %2.2f%%\n";

// rawarray; the count is a std::uint64_t.
inline constexpr char kDone[] = "Done. (%" PRIu64 " bytes)\n";

} // namespace converter::messages
