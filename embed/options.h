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

enum class Storage { packed, raw, automatic };

struct Options {
    enum class Action { embed, help, version };
    Action action = Action::embed;
    std::string input;
    std::string name;
    // Empty: the current folder.
    std::string output_dir;
    Storage storage = Storage::packed;
    Form form = Form::list;
    unsigned align = 0;
    std::string section;
    std::string depfile;
};

// A failure whose message is the one line "rlearray-embed: what".
converter::Failure failure(std::string_view what);

// The arguments after the program's own name.
converter::Result<Options> parse_options(const std::vector<std::string> &args);

// The text of --help.
std::string help_text();

// What is wrong with name as the array's name, if anything: a C identifier
// that is not reserved, nor are the macros named after it.
std::optional<converter::Failure> name_problem(std::string_view name,
                                               std::span<const std::string_view> reserved);

// The names of embed/reserved_names.txt, compiled in.
std::span<const std::string_view> reserved_names();

} // namespace embed
