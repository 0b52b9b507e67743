#include "bundle_command.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <iterator>
#include <optional>
#include <system_error>
#include <vector>

#include "asset_names.h"
#include "bundle.h"
#include "embed_text.h"
#include "options.h"
#include "output_folder.h"

namespace embed {

namespace fs = std::filesystem;
using converter::Failure;
using converter::format;
using converter::Result;
using converter::Status;

namespace {

constexpr std::string_view kBundle = "--bundle";

struct BundleRequest {
    BundleOptions options;
    Storage storage = Storage::packed;
    fs::path base = ".";
    fs::path output_dir = ".";
    std::optional<fs::path> depfile;
    std::vector<fs::path> files;
    std::optional<fs::path> directory;
    std::vector<std::string> excludes;
};

std::string utf8(const fs::path &path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// The arguments with every @FILE replaced by the lines of FILE.
Result<std::vector<std::string>> expand_argument_files(std::span<const std::string> arguments) {
    std::vector<std::string> expanded;
    bool options_ended = false;
    for (const std::string &argument : arguments) {
        if (options_ended || argument.size() < 2 || argument[0] != '@') {
            options_ended = options_ended || argument == "--";
            expanded.push_back(argument);
            continue;
        }
        std::ifstream list(fs::path(std::u8string(argument.begin() + 1, argument.end())), std::ios::binary);
        if (!list) {
            return failure(argument.substr(1) + ": cannot read the list of arguments");
        }
        for (std::string line; std::getline(list, line);) {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            if (!line.empty()) {
                expanded.push_back(line);
            }
        }
        if (list.bad()) {
            return failure(argument.substr(1) + ": cannot read the list of arguments");
        }
    }
    return expanded;
}

// The bundle's name as an array's name is checked, and the names derived
// from it for the bundle.
std::optional<Failure> bundle_name_problem(const std::string &name) {
    const std::span<const std::string_view> reserved = reserved_names();
    if (std::optional<Failure> problem = name_problem(name, reserved)) {
        return problem;
    }
    const std::string upper = upper_name(name);
    for (const std::string &derived : {name + "_find", upper + "_COUNT", upper + "_LARGEST_UNPACKED_SIZE"}) {
        if (std::find(reserved.begin(), reserved.end(), derived) != reserved.end()) {
            return failure(format("'%s' cannot name the bundle: its name %s is reserved in C or C++",
                                  name.c_str(), derived.c_str()));
        }
    }
    return std::nullopt;
}

bool is_section_name(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '.' || c == '$';
    });
}

Result<BundleRequest> parse(std::span<const std::string> arguments) {
    BundleRequest request;
    bool options_ended = false;
    std::optional<std::string> name;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        if (options_ended || !argument.starts_with("-") || argument == "-") {
            request.files.emplace_back(std::u8string(argument.begin(), argument.end()));
            continue;
        }
        if (argument == "--") {
            options_ended = true;
            continue;
        }
        if (argument == "--auto" || argument == "--packed" || argument == "--raw") {
            request.storage = argument == "--auto"  ? Storage::automatic
                              : argument == "--raw" ? Storage::raw
                                                    : Storage::packed;
            continue;
        }
        if (argument == "--nul") {
            request.options.nul_terminated = true;
            continue;
        }
        // An option with a value: --opt=V, --opt V, -o DIR.
        const std::size_t equals = argument.find('=');
        std::string option = argument.substr(0, equals);
        std::string value;
        if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        } else {
            return failure(option + ": needs a value");
        }
        const fs::path path(std::u8string(value.begin(), value.end()));
        if (option == "--bundle") {
            name = value;
        } else if (option == "--form") {
            if (value != "list" && value != "string" && value != "incbin" && value != "embed") {
                return failure("--form=" + value +
                               ": a bundle is written in the list, string, incbin or embed form");
            }
            request.options.form = value == "list"     ? Form::list
                                   : value == "string" ? Form::string
                                   : value == "incbin" ? Form::incbin
                                                       : Form::embed;
        } else if (option == "--base") {
            request.base = path;
        } else if (option == "-o" || option == "--output-dir") {
            request.output_dir = path;
        } else if (option == "--depfile") {
            request.depfile = path;
        } else if (option == "--directory") {
            request.directory = path;
        } else if (option == "--exclude") {
            request.excludes.push_back(value);
        } else if (option == "--align") {
            const unsigned long align =
                value.empty() || value.size() > 4 ? 0 : std::strtoul(value.c_str(), nullptr, 10);
            if (value.find_first_not_of("0123456789") != std::string::npos || align == 0 || align > 4096 ||
                (align & (align - 1)) != 0) {
                return failure("--align=" + value + ": a power of two from 1 to 4096");
            }
            request.options.align = static_cast<unsigned>(align);
        } else if (option == "--section") {
            if (!is_section_name(value)) {
                return failure("--section=" + value + ": letters, digits, '_', '.' and '$' only");
            }
            request.options.section = value;
        } else {
            return failure(option + ": unknown option");
        }
    }
    if (std::optional<Failure> problem = bundle_name_problem(name.value_or(""))) {
        return *problem;
    }
    request.options.name = *name;
    if (request.directory && !request.files.empty()) {
        return failure("--directory: scans a folder, and takes no files besides");
    }
    if (!request.directory && !request.excludes.empty()) {
        return failure("--exclude: only with --directory");
    }
    return request;
}

// glob with '*' (any run of bytes but '/'), '?' (one byte but '/') and the
// rest matched as it is.
bool glob_matches(std::string_view glob, std::string_view text) {
    if (glob.empty()) {
        return text.empty();
    }
    if (glob[0] == '*') {
        for (std::size_t skip = 0;; ++skip) {
            if (glob_matches(glob.substr(1), text.substr(skip))) {
                return true;
            }
            if (skip == text.size() || text[skip] == '/') {
                return false;
            }
        }
    }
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

struct Scan {
    std::vector<NamedFile> files;
    std::vector<fs::path> folders; // the scanned folder and every one below it
};

bool inside(const fs::path &folder, const fs::path &path) {
    const fs::path relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

// Every regular file below folder, skipping names that begin with '.', the
// excluded ones and links that lead out of the folder.
Result<Scan> scan_folder(const fs::path &folder, const std::vector<std::string> &excludes) {
    Scan scan;
    std::error_code error;
    const fs::path real = fs::canonical(folder, error);
    if (error || !fs::is_directory(real)) {
        return failure(utf8(folder) + ": not a folder");
    }
    scan.folders.push_back(folder);
    fs::recursive_directory_iterator it(folder, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::path &path = it->path();
        const std::string name = utf8(path.lexically_relative(folder));
        const bool hidden = utf8(path.filename()).starts_with(".");
        if (hidden || excluded(excludes, name)) {
            it.disable_recursion_pending();
            continue;
        }
        std::error_code status_error;
        if (it->is_symlink(status_error)) {
            const fs::path target = fs::canonical(path, status_error);
            if (status_error || !inside(real, target)) {
                continue; // out of the folder, or broken
            }
        }
        if (it->is_directory(status_error)) {
            if (!it->is_symlink(status_error)) {
                scan.folders.push_back(path);
            }
            continue;
        }
        if (it->is_regular_file(status_error)) {
            scan.files.push_back({name, path});
        }
    }
    if (error) {
        return failure(utf8(folder) + ": cannot read the folder: " + error.message());
    }
    return scan;
}

// Reads the file into bytes, whose room is kept from one file to the next.
Status read_file(const fs::path &path, std::vector<std::uint8_t> &bytes) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (!fs::exists(status)) {
        return failure(utf8(path) + ": no such file");
    }
    if (fs::is_directory(status)) {
        return failure(utf8(path) + ": a folder, not a file");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return failure(utf8(path) + ": cannot read the file");
    }
    // Read at once when the size is known, to its end whatever it is.
    const std::uintmax_t size = fs::file_size(path, error);
    bytes.resize(error ? 0 : static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    for (char c; in.get(c);) {
        bytes.push_back(static_cast<std::uint8_t>(c));
    }
    if (in.bad()) {
        return failure(utf8(path) + ": cannot read the file");
    }
    return converter::success();
}

// A path as make reads it in a rule; nothing when make cannot express it.
// The paths make cannot take are those the single file's rule refuses.
std::optional<std::string> make_path(const fs::path &path) {
    std::string escaped;
    if (inexpressible_for_make({utf8(path)})) {
        return std::nullopt;
    }
    for (const char8_t c : path.generic_u8string()) {
        if (c == ' ' || c == '#') {
            escaped += '\\';
        } else if (c == '$') {
            escaped += '$';
        }
        escaped += static_cast<char>(c);
    }
    return escaped;
}

Result<std::string> depfile_text(const std::vector<fs::path> &outputs, const std::vector<NamedFile> &files,
                                 const std::vector<fs::path> &folders) {
    const auto escaped = [](const fs::path &path) -> Result<std::string> {
        std::optional<std::string> text = make_path(path);
        if (!text) {
            return failure(utf8(path) + ": a path make cannot express in --depfile");
        }
        return *text;
    };
    std::string rule;
    for (const fs::path &output : outputs) {
        Result<std::string> text = escaped(output);
        if (!text) {
            return text.failure();
        }
        rule += (rule.empty() ? "" : " ") + text.value();
    }
    rule += ":";
    std::string empty_rules;
    for (const NamedFile &file : files) {
        Result<std::string> text = escaped(file.path);
        if (!text) {
            return text.failure();
        }
        rule += " \\\n  " + text.value();
        empty_rules += "\n" + text.value() + ":\n";
    }
    for (const fs::path &folder : folders) {
        Result<std::string> text = escaped(folder);
        if (!text) {
            return text.failure();
        }
        rule += " \\\n  " + text.value();
    }
    return rule + "\n" + empty_rules;
}

// The temporary beside path: .NAME.ext.rlearray-embed-tmp in the same folder.
fs::path temporary_for(const fs::path &path) {
    return path.parent_path() / std::string(".").append(utf8(path.filename())).append(".rlearray-embed-tmp");
}

// An output and what writes its text.
struct Output {
    fs::path path;
    std::function<Status(converter::TextSink &)> write;
};

// Writes every output aside, then renames each over its output in order,
// unless the output holds its text already (its time is kept then), under
// the lock on the output folder.
Status write_outputs(const fs::path &output_dir, const std::vector<Output> &outputs) {
    Result<FolderLock> lock = FolderLock::take(utf8(output_dir));
    if (!lock) {
        return lock.failure();
    }
    std::vector<AsideFile> asides;
    asides.reserve(outputs.size());
    for (const Output &output : outputs) {
        if (Status removed = remove_stale(utf8(temporary_for(output.path))); !removed) {
            return removed;
        }
        Result<AsideFile> aside = AsideFile::create(utf8(temporary_for(output.path)));
        if (!aside) {
            return aside.failure();
        }
        asides.push_back(std::move(aside.value()));
        if (Status written = output.write(asides.back()); !written) {
            return written;
        }
        if (Status closed = asides.back().close(); !closed) {
            return closed;
        }
    }
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const std::string path = utf8(outputs[i].path);
        Result<bool> same = same_content(asides[i].path(), path);
        if (!same) {
            return same.failure();
        }
        if (Status settled = same.value() ? asides[i].remove() : asides[i].put_in_place(path); !settled) {
            return settled;
        }
    }
    return converter::success();
}

} // namespace

bool asks_for_bundle(std::span<const std::string> arguments) {
    for (const std::string &argument : arguments) {
        if (argument == "--") {
            return false;
        }
        if (argument == kBundle || argument.starts_with(std::string(kBundle) + "=")) {
            return true;
        }
    }
    return false;
}

Status run_bundle(std::span<const std::string> arguments) {
    Result<std::vector<std::string>> expanded = expand_argument_files(arguments);
    if (!expanded) {
        return expanded.failure();
    }
    Result<BundleRequest> parsed = parse(expanded.value());
    if (!parsed) {
        return parsed.failure();
    }
    BundleRequest &request = parsed.value();
    std::error_code error;

    std::vector<NamedFile> files;
    std::vector<fs::path> folders;
    if (request.directory) {
        Result<Scan> scan = scan_folder(*request.directory, request.excludes);
        if (!scan) {
            return scan.failure();
        }
        files = std::move(scan.value().files);
        folders = std::move(scan.value().folders);
    } else {
        const fs::path base = fs::absolute(request.base, error);
        for (const fs::path &file : request.files) {
            Result<std::string> name = asset_name(base, fs::absolute(file, error));
            if (!name) {
                return name.failure();
            }
            files.push_back({std::move(name.value()), file});
        }
    }
    if (Status sorted = sort_by_name(files); !sorted) {
        return sorted;
    }

    std::vector<BundleEntry> entries;
    entries.reserve(files.size());
    std::vector<std::uint8_t> bytes;
    for (NamedFile &file : files) {
        if (Status read = read_file(file.path, bytes); !read) {
            return read;
        }
        std::optional<BundleEntry> entry = store(file.name, bytes, request.storage);
        if (!entry) {
            return failure(utf8(file.path) + ": packing does not pay; store it with --raw or --auto");
        }
        entries.push_back(std::move(*entry));
    }

    const fs::path header = request.output_dir / (request.options.name + ".h");
    const fs::path definition = request.output_dir / (request.options.name + ".array.c");
    const fs::path bin = request.output_dir / (request.options.name + ".bin");
    const bool incbin = request.options.form == Form::incbin;
    // The embed form names NAME.bin as it stands beside the definition.
    const bool with_bin = incbin || request.options.form == Form::embed;
    std::vector<fs::path> targets = {header, definition};
    if (incbin) {
        Result<std::string> absolute = absolute_path(utf8(bin));
        if (!absolute) {
            return absolute.failure();
        }
        request.options.bin_path = absolute.value();
    }
    if (with_bin) {
        targets.push_back(bin);
    }
    const std::uint32_t token = bundle_token(request.options, entries);
    std::optional<std::string> rule;
    if (request.depfile) {
        Result<std::string> made = depfile_text(targets, files, folders);
        if (!made) {
            return made.failure();
        }
        rule = std::move(made.value());
    }
    // The definition first, the header last: a header seen is one whose definition is there.
    const auto text = [](std::string content) {
        return [content = std::move(content)](converter::TextSink &sink) { return sink.write(content); };
    };
    std::vector<Output> outputs;
    if (with_bin) {
        outputs.push_back({bin, text(bundle_bin(request.options, entries))});
    }
    outputs.push_back({definition, [&](converter::TextSink &sink) {
                           return write_bundle_definition(request.options, entries, token, sink);
                       }});
    if (rule) {
        outputs.push_back({*request.depfile, text(std::move(*rule))});
    }
    outputs.push_back({header, text(bundle_header(request.options, entries, token))});
    return write_outputs(request.output_dir, outputs);
}

} // namespace embed
