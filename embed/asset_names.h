// The names of a bundle's files: each file's path relative to the bundle's
// base folder, with no "." or ".." parts, '/' between folders on every
// system, in UTF-8. Pure: the paths are taken as they are written, nothing on
// disk is looked at (a link inside the base counts as inside).
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "result.h"

namespace embed {

// The name of file in a bundle based at base; both paths absolute. Fails,
// naming the file, when it lies outside base or is base itself.
converter::Result<std::string> asset_name(const std::filesystem::path &base,
                                          const std::filesystem::path &file);

// A file of a bundle: its name and where it is read from.
struct NamedFile {
    std::string name;
    std::filesystem::path path;
};

// Sorts the files by name in the byte order of strcmp, in which the table is
// searched. Fails, naming both files, when two come to one name.
converter::Status sort_by_name(std::vector<NamedFile> &files);

// name as the text of a C string literal, quotes included: the bytes as they
// are where that is safe, octal escapes elsewhere (control bytes, bytes above
// 127), and no trigraph.
std::string c_string_literal(std::string_view name);

// Whether glob matches text: '*' any run of bytes but '/', '?' one byte but
// '/', the rest as it is.
bool glob_matches(std::string_view glob, std::string_view text);

// Whether --exclude leaves out the file called name: a glob without '/'
// matched against each part of the name, one with '/' against the whole.
bool excluded(const std::vector<std::string> &excludes, std::string_view name);

} // namespace embed
