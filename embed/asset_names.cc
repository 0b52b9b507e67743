/*
 * Turns file paths into the names stored in a bundle, sorts and checks those names, writes them as
 * C string literals, and matches them against exclude globs. Paths are compared only lexically
 * after folder_form, so two spellings of one path, such as /x/a and /x/./a, count as one file.
 */
#include "asset_names.h"

#include <algorithm>

namespace embed {

namespace fs = std::filesystem;

namespace {

// Copies the path's UTF-8 bytes into a plain std::string so they can be formatted and compared
// byte by byte.
std::string utf8(const fs::path &path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// The path without "." and ".." parts and without a separator at its end.
fs::path folder_form(const fs::path &path) {
    fs::path normal = path.lexically_normal();
    // For example, /b/ normalizes to a path with an empty filename and becomes /b. The root / has
    // no relative part and stays as it is.
    if (!normal.has_filename() && normal.has_relative_path()) {
        normal = normal.parent_path();
    }
    return normal;
}

} // namespace

converter::Result<std::string> asset_name(const fs::path &base, const fs::path &file) {
    const fs::path relative = folder_form(file).lexically_relative(folder_form(base));
    // An empty result means no relative path could be formed, and a leading .. means the file lies
    // outside the base: base /b with file /bb/a.txt gives ../bb/a.txt.
    if (relative.empty() || *relative.begin() == "..") {
        return converter::Failure{converter::format("rlearray-embed: %s: outside the base folder %s\n",
                                                    utf8(file).c_str(), utf8(base).c_str())};
    }
    // A file equal to the base, as /b/sub/.. is, comes out as a single dot.
    if (relative == ".") {
        return converter::Failure{
            converter::format("rlearray-embed: %s: the base folder itself, not a file\n",
                              utf8(file).c_str())};
    }
    std::string name;
    // Parts are joined with '/' whatever separator the system uses.
    for (const fs::path &part : relative) {
        if (!name.empty()) {
            name += '/';
        }
        name += utf8(part);
    }
    return name;
}

converter::Status sort_by_name(std::vector<NamedFile> &files) {
    // std::string orders its bytes as unsigned char, as strcmp does.
    std::stable_sort(files.begin(), files.end(),
                     [](const NamedFile &a, const NamedFile &b) { return a.name < b.name; });
    // Sorting first puts equal names next to each other; only the first such pair is reported.
    const auto twice =
        std::adjacent_find(files.begin(), files.end(),
                           [](const NamedFile &a, const NamedFile &b) { return a.name == b.name; });
    // Comparing the normalized paths tells one file given twice apart from two files that come to
    // one name.
    if (twice != files.end() && folder_form(twice[0].path) == folder_form(twice[1].path)) {
        return converter::Failure{
            converter::format("rlearray-embed: %s: given twice\n", utf8(twice[0].path).c_str())};
    }
    if (twice != files.end()) {
        return converter::Failure{converter::format("rlearray-embed: %s and %s both come to the name %s\n",
                                                    utf8(twice[0].path).c_str(), utf8(twice[1].path).c_str(),
                                                    twice->name.c_str())};
    }
    return converter::success();
}

std::string c_string_literal(std::string_view name) {
    std::string text = "\"";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\' || c == '?') {
            text += '\\';
            text += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            // Always three digits, so that a digit after it stays a character of its own.
            text += converter::format("\\%03o", byte);
        } else {
            text += c;
        }
    }
    text += '"';
    return text;
}

// glob with '*' (any run of bytes but '/'), '?' (one byte but '/') and the
// rest matched as it is.
bool glob_matches(std::string_view glob, std::string_view text) {
    if (glob.empty()) {
        return text.empty();
    }
    if (glob[0] == '*') {
        // Tries each length for the star, shortest first, and gives up at the end of the text or
        // at a '/', which a star never crosses: *.o against d/a.o fails at the '/' after d.
        for (std::size_t skip = 0;; ++skip) {
            if (glob_matches(glob.substr(1), text.substr(skip))) {
                return true;
            }
            if (skip == text.size() || text[skip] == '/') {
                return false;
            }
        }
    }
    // '?' matches any single byte but '/', and each other byte matches only itself; brackets and
    // backslashes have no special meaning.
    return !text.empty() && (glob[0] == text[0] || (glob[0] == '?' && text[0] != '/')) &&
           glob_matches(glob.substr(1), text.substr(1));
}

// A glob without '/' is matched against each part of the name, one with '/'
// against the whole name.
bool excluded(const std::vector<std::string> &excludes, std::string_view name) {
    return std::any_of(excludes.begin(), excludes.end(), [&](const std::string &glob) {
        if (glob.find('/') != std::string::npos) {
            return glob_matches(glob, name);
        }
        // Each '/'-separated part is tried in turn. For the last part end is npos, and substr
        // keeps the rest of the name. An empty excludes list excludes nothing.
        for (std::size_t start = 0;;) {
            const std::size_t end = name.find('/', start);
            if (glob_matches(glob, name.substr(start, end - start))) {
                return true;
            }
            if (end == std::string_view::npos) {
                return false;
            }
            start = end + 1;
        }
    });
}

} // namespace embed
