/*
 * Works out the output paths, the temporary beside each, and the checks made before anything is
 * written, and it drives OutputSet. claim takes the folder lock and clears leftover temporaries.
 * start and whole write each output aside, and settle renames them or drops them in a fixed order.
 * Two paths are compared by file identity where both files exist, and by their absolute,
 * normalized spelling otherwise.
 */
#include "outputs.h"

#include <array>
#include <cinttypes>
#include <cstdio>
#include <filesystem>

#include "embed_text.h"

namespace embed {
namespace {

using converter::Result;
using converter::Status;

// Put after ".NAME" to form the temporary's name; sizeof counts its null.
constexpr char kTemporarySuffix[] = ".rlearray-embed-tmp";
// The longest name most file systems hold.
constexpr std::size_t kLongestName = 255;

// The path made absolute and plain, for comparing paths of files not there yet.
std::string plain(const std::string &path) {
    std::error_code error;
    // The bytes are taken as UTF-8 through u8string, so the conversion does not depend on the
    // local code page. On any error the path is returned as given.
    const std::filesystem::path given(std::u8string(path.begin(), path.end()));
    const std::u8string text = std::filesystem::absolute(given, error).lexically_normal().u8string();
    return error ? path : std::string(text.begin(), text.end());
}

// Identity catches two spellings of one existing file, such as a link and its target. When either
// file does not exist yet, only spellings can be compared: "a/../b.c" matches "b.c", but two links
// to a file not yet made do not match.
bool same_place(const std::string &one, const std::string &other) {
    const std::optional<converter::FileIdentity> first = identity_of(one);
    const std::optional<converter::FileIdentity> second = identity_of(other);
    if (first && second) {
        return *first == *second;
    }
    return plain(one) == plain(other);
}

// A label for messages paired with the path it names.
struct Named {
    const char *what;
    const std::string *path;
};

} // namespace

std::string joined(const std::string &folder, const std::string &name) {
    if (folder.empty()) {
        return name;
    }
    const char last = folder.back();
    // A slash is added only when folder does not already end in one. joined("out", "x.h") and
    // joined("out/", "x.h") both give "out/x.h".
    return folder + (last == '/' || last == '\\' ? "" : "/") + name;
}

OutputPaths output_paths(const Options &options) {
    OutputPaths paths;
    paths.definition = joined(options.output_dir, options.name + ".array.c");
    // Only these forms get NAME.bin. For the others, bin stays empty, and an empty path is skipped
    // everywhere.
    if (options.form == Form::incbin || options.form == Form::embed) {
        paths.bin = joined(options.output_dir, options.name + ".bin");
    }
    paths.depfile = options.depfile;
    paths.header = joined(options.output_dir, options.name + ".h");
    return paths;
}

std::string temporary_for(const std::string &path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::string name = path.substr(start);
    // The long form is a dot, the name and the 19-character suffix. For "logo.h" that is 1 + 6 +
    // 19 = 26 characters, and any name of up to 235 characters keeps this form.
    if (1 + name.size() + sizeof kTemporarySuffix - 1 <= kLongestName) {
        return path.substr(0, start) + "." + name + kTemporarySuffix;
    }
    // A longer name is replaced by its hash in 16 upper-case hex digits, so the same output gets
    // the same temporary and a later run's remove_stale finds it. Twenty characters hold the 16
    // digits and the null.
    ContentHash hash;
    hash.feed({reinterpret_cast<const unsigned char *>(name.data()), name.size()});
    std::array<char, 20> digits{};
    static_cast<void>(std::snprintf(digits.data(), digits.size(), "%016" PRIX64, hash.finish("")));
    return path.substr(0, start) + ".rlearray-embed-" + digits.data() + ".tmp";
}

Status check_outputs(const OutputPaths &paths, std::span<const std::string> inputs) {
    const std::array<Named, 4> outputs = {Named{"the definition", &paths.definition},
                                          {"the binary", &paths.bin},
                                          {"the depfile", &paths.depfile},
                                          {"the header", &paths.header}};
    // Checked first, so that the run stops before it compares or writes anything else.
    if (!paths.depfile.empty() && is_folder(paths.depfile)) {
        return failure("the depfile '" + paths.depfile + "' is a folder");
    }
    // Each output is checked against every input, then only against the outputs after it, so each
    // pair is compared once. An empty path is an output this run does not write.
    for (std::size_t at = 0; at < outputs.size(); ++at) {
        const Named &output = outputs[at];
        if (output.path->empty()) {
            continue;
        }
        for (const std::string &input : inputs) {
            if (same_place(*output.path, input)) {
                return failure(std::string(output.what) + " '" + *output.path +
                               "' would overwrite the input '" + input + "'");
            }
        }
        for (std::size_t other = at + 1; other < outputs.size(); ++other) {
            if (!outputs[other].path->empty() && same_place(*output.path, *outputs[other].path)) {
                return failure(std::string(outputs[other].what) + " '" + *outputs[other].path +
                               "' would overwrite " + output.what + " '" + *output.path + "'");
            }
        }
    }
    return converter::success();
}

Result<OutputSet> OutputSet::claim(OutputPaths paths, const std::string &folder) {
    // An empty folder means the working folder, which is named "." for the lock.
    Result<FolderLock> lock = FolderLock::take(folder.empty() ? "." : folder);
    if (!lock) {
        return lock.failure();
    }
    OutputSet outputs(std::move(lock.value()), std::move(paths));
    // Leftovers are removed only once the lock is held, so this cannot delete the temporaries of a
    // run that holds the lock on the same folder.
    if (Status removed = outputs.remove_stale(); !removed) {
        return removed.failure();
    }
    return outputs;
}

Status OutputSet::remove_stale() const {
    for (const std::string *path : {&paths_.definition, &paths_.bin, &paths_.depfile, &paths_.header}) {
        if (!path->empty()) {
            if (Status removed = embed::remove_stale(temporary_for(*path)); !removed) {
                return removed;
            }
        }
    }
    return converter::success();
}

Result<AsideFile *> OutputSet::start(std::optional<AsideFile> &file, const std::string &path) {
    Result<AsideFile> aside = AsideFile::create(temporary_for(path));
    if (!aside) {
        return aside.failure();
    }
    // emplace first destroys any aside file held here, deleting it unless it was put in place. The
    // returned pointer stays valid as long as the optional holds this file.
    file.emplace(std::move(aside.value()));
    return &*file;
}

// For outputs made in one piece: the text is written and the file closed, so settle later finds it
// ready to rename.
Status OutputSet::whole(std::optional<AsideFile> &file, const std::string &path, std::string_view text) {
    Result<AsideFile *> aside = start(file, path);
    if (!aside) {
        return aside.failure();
    }
    if (Status written = aside.value()->write(text); !written) {
        return written;
    }
    return aside.value()->close();
}

Status OutputSet::settle() {
    // The order the class comment requires; moving an entry changes what a run stopped between two
    // renames leaves behind.
    const std::array<std::pair<std::optional<AsideFile> *, const std::string *>, 4> order = {
        {{&definition_, &paths_.definition},
         {&bin_, &paths_.bin},
         {&depfile_, &paths_.depfile},
         {&header_, &paths_.header}}};
    for (const auto &[file, path] : order) {
        if (!*file) {
            continue;
        }
        // An output that already holds these bytes keeps its file and time, and the aside copy is
        // removed instead. The first failure stops settling, and any files not reached stay aside
        // until the set is destroyed.
        Result<bool> same = same_content((*file)->path(), *path);
        if (!same) {
            return same.failure();
        }
        if (Status settled = same.value() ? (*file)->remove() : (*file)->put_in_place(*path); !settled) {
            return settled;
        }
    }
    return converter::success();
}

} // namespace embed
