// rlearray-embed's command line and the checks on the array's name: what
// can be told wrong before any file is touched.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "embed_text.h"
#include "result.h"

namespace embed {

// --packed (run-length), --raw, --auto (run-length when it pays, else raw),
// --lz4, and --smallest (whichever of raw, run-length and LZ4 is smallest).
enum class Storage { packed, raw, automatic, lz4, smallest };

// One command line, for one file or for a bundle.
struct Options {
    // One file: INPUT. A bundle has none.
    std::string input;
    // The array's name, or the bundle's (--bundle=NAME).
    std::string name;
    bool bundle = false;
    // A bundle's files as named, or the folder it scans (--directory) with
    // the globs it leaves out, and the folder its names start from (--base).
    std::vector<std::string> files;
    std::optional<std::string> directory;
    std::vector<std::string> excludes;
    std::string base = ".";
    // Empty: the current folder.
    std::string output_dir;
    Storage storage = Storage::packed;
    // --nul: one 0 byte after raw bytes, not counted.
    bool nul = false;
    Form form = Form::list;
    unsigned align = 0;
    std::string section;
    std::string depfile;
};

// A failure whose message is the one line "rlearray-embed: what".
converter::Failure failure(std::string_view what);

// --help and --version, answered at once wherever they stand before "--",
// whatever else the line holds (a bundle's too).
enum class Asked { nothing, help, version };
Asked asked_at_once(std::span<const std::string> args);

// Whether the line asks for a bundle: --bundle before any "--".
bool asks_for_bundle(std::span<const std::string> args);

// The arguments after the program's own name (a bundle's @FILE already
// replaced by its lines), for a file and a bundle alike.
converter::Result<Options> parse_options(const std::vector<std::string> &args);

// Whether text is a section name the compilers take: letters, digits, _ . $.
bool is_section_name(std::string_view text);

// The text of --help.
std::string help_text();

// What is wrong with name as the array's name, if anything: a C identifier
// that is not reserved, nor are the macros named after it.
std::optional<converter::Failure> name_problem(std::string_view name,
                                               std::span<const std::string_view> reserved);

// What is wrong with name as a bundle's name: as an array's, and the names
// the bundle derives from it.
std::optional<converter::Failure> bundle_name_problem(std::string_view name,
                                                      std::span<const std::string_view> reserved);

// The names of embed/reserved_names.txt, compiled in.
std::span<const std::string_view> reserved_names();

} // namespace embed
