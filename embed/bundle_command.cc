/*
 * Builds a bundle of many files: it gathers them from a scanned folder or from the named files,
 * sorts them by name, checks the output paths, then streams each file's stored bytes through
 * BundleWriter into the definition or NAME.bin. Each file's bytes and table facts go into one
 * ContentHash, which is finished with the bundle's settings to make the run token. The writer
 * needs start, then add once per file in sorted order, then finish. The token is then patched into
 * the definition at the offset bundle_opening recorded, and the depfile, the header and settle
 * follow.
 */
#include "bundle_command.h"
#include "embed_file.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

#include "asset_names.h"
#include "bundle.h"
#include "embed_text.h"
#include "options.h"
#include "input.h"
#include "outputs.h"
#include "writer.h"

namespace embed {

namespace fs = std::filesystem;
using converter::Failure;
using converter::format;
using converter::Result;
using converter::Status;

namespace {

// Copies the path's UTF-8 form byte for byte into a std::string, so names and messages are UTF-8
// whatever the platform's native path encoding.
std::string utf8(const fs::path &path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// The arguments with every @FILE replaced by the lines of FILE.
} // namespace

// Only an argument of two or more characters that starts with '@' and comes before "--" is
// expanded, so a lone "@" passes through. Each line of FILE becomes one argument as it stands: a
// trailing CR from CRLF files is dropped, empty lines are skipped, and lines are not expanded
// again. A "--" inside FILE does not end the options.
Result<std::vector<std::string>> expand_argument_files(std::span<const std::string> arguments) {
    std::vector<std::string> expanded;
    bool options_ended = false;
    for (const std::string &argument : arguments) {
        if (options_ended || argument.size() < 2 || argument[0] != '@') {
            options_ended = options_ended || argument == "--";
            expanded.push_back(argument);
            continue;
        }
        // The name after '@' is taken as UTF-8, the same way the other paths here are built.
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
        // Ending at end of file sets only eof and fail, so bad() is what marks a real read error.
        if (list.bad()) {
            return failure(argument.substr(1) + ": cannot read the list of arguments");
        }
    }
    return expanded;
}

namespace {

// The folders are handed to depfile_text by bundle_rule along with the files.
struct Scan {
    std::vector<NamedFile> files;
    std::vector<fs::path> folders; // the scanned folder and every one below it
};

// Compares paths lexically, so both should already be canonical. For example, folder /a and path
// /a/b/c give "b/c", which is inside, while /x gives "../x", which is not.
bool inside(const fs::path &folder, const fs::path &path) {
    const fs::path relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

// Every regular file below folder, skipping names that begin with '.', the
// excluded ones and links that lead out of the folder.
Result<Scan> scan_folder(const fs::path &folder, const std::vector<std::string> &excludes) {
    Scan scan;
    std::error_code error;
    // The canonical folder is needed to judge where a link's canonical target lies. It also
    // reports a missing folder.
    const fs::path real = fs::canonical(folder, error);
    std::string quoted = "'";
    quoted += utf8(folder);
    quoted += '\'';
    if (error) {
        return failure("the folder " + quoted + " of --directory does not exist");
    }
    if (!fs::is_directory(real)) {
        return failure(quoted + " of --directory is not a folder");
    }
    // Folders are recorded as given, not canonical, matching the paths the iterator yields from
    // the same root.
    scan.folders.push_back(folder);
    fs::recursive_directory_iterator it(folder, error);
    // increment(error) stops the loop on a read error instead of throwing, and the error is
    // reported after the loop.
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::path &path = it->path();
        const std::string name = utf8(path.lexically_relative(folder));
        const bool hidden = utf8(path.filename()).starts_with(".");
        // For a hidden or excluded folder, disable_recursion_pending skips everything beneath it,
        // so nothing below it is taken.
        if (hidden || excluded(excludes, name)) {
            it.disable_recursion_pending();
            continue;
        }
        std::error_code status_error;
        // A link is kept only if its canonical target lies inside the real folder. The iterator
        // does not descend into linked folders, and they are not recorded either. A linked regular
        // file inside the folder is taken by the test below.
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
        // Anything that is neither a folder nor a regular file, after following links, is ignored.
        if (it->is_regular_file(status_error)) {
            scan.files.push_back({name, path});
        }
    }
    if (error) {
        return failure(utf8(folder) + ": cannot read the folder: " + error.message());
    }
    return scan;
}

// The files of the bundle with their names, sorted; and the folders scanned.
Status find_files(const Options &options, Scan &scan) {
    // With --directory, each name is relative to the scanned folder. Otherwise asset_name derives
    // each name from the --base folder, and the file keeps its path as given.
    if (options.directory) {
        Result<Scan> scanned =
            scan_folder(fs::path(std::u8string(options.directory->begin(), options.directory->end())),
                        options.excludes);
        if (!scanned) {
            return scanned.failure();
        }
        scan = std::move(scanned.value());
    } else {
        std::error_code error;
        const fs::path base =
            fs::absolute(fs::path(std::u8string(options.base.begin(), options.base.end())), error);
        for (const std::string &file : options.files) {
            const fs::path path(std::u8string(file.begin(), file.end()));
            Result<std::string> name = asset_name(base, fs::absolute(path, error));
            if (!name) {
                return name.failure();
            }
            scan.files.push_back({std::move(name.value()), path});
        }
    }
    return sort_by_name(scan.files);
}

// An output the scan of --directory would take in on the next run.
Status check_not_scanned(const Options &options, const OutputPaths &paths) {
    // Applies the same rules as scan_folder to each output. With --directory assets,
    // "assets/.gen/x.h" is allowed because a part starts with '.', while "assets/x.h" is refused
    // because the next scan would bundle it. Outputs outside the folder are skipped.
    if (!options.directory) {
        return converter::success();
    }
    std::error_code error;
    const fs::path folder =
        fs::absolute(fs::path(std::u8string(options.directory->begin(), options.directory->end())), error)
            .lexically_normal();
    for (const std::string *path : {&paths.definition, &paths.bin, &paths.depfile, &paths.header}) {
        if (path->empty()) {
            continue;
        }
        const fs::path output = fs::absolute(fs::path(std::u8string(path->begin(), path->end())), error);
        const fs::path relative = output.lexically_normal().lexically_relative(folder);
        if (relative.empty() || *relative.begin() == "..") {
            continue;
        }
        const std::string name = utf8(relative.generic_u8string());
        bool hidden = false;
        for (const fs::path &part : relative) {
            hidden = hidden || utf8(part).starts_with(".");
        }
        if (!hidden && !excluded(options.excludes, name)) {
            return failure("the output '" + *path + "' lies in --directory '" + *options.directory +
                           "', which would take it in");
        }
    }
    return converter::success();
}

// A file as the bundle stores it; an empty file as it is, with nothing to pack
// (which --lz4 refuses for a file of its own).
Result<Payload> bundle_payload(const NamedFile &file, Storage storage, bool nul) {
    // An empty regular file asked for as lz4 is read raw instead, so take_payload's refusal of an
    // empty lz4 input does not stop the bundle.
    std::error_code error;
    if (storage == Storage::lz4 && fs::is_regular_file(file.path, error) &&
        fs::file_size(file.path, error) == 0) {
        storage = Storage::raw;
    }
    Result<Payload> payload = take_payload(utf8(file.path), storage, nul);
    // This compares the optional unpacked size, so it holds only when a packed payload states zero
    // bytes.
    if (payload && payload.value().codec != Codec::raw && payload.value().unpacked_size == 0) {
        return Payload{};
    }
    return payload;
}

// The writing of a bundle, one file after the other: each file's values into
// the definition (or its bytes into NAME.bin), what the table needs kept.
class BundleWriter {
public:
    // The list and string forms buffer their text through TextBlocks. The bin forms write their
    // small per-file text straight to the file, and their bytes go to bin_blocks_, which is made
    // on the first add.
    BundleWriter(const BundleOptions &options, AsideFile &definition, AsideFile *bin)
        : options_(options), definition_file_(definition), bin_(bin) {
        // The incbin and embed forms' definition is text alone, a little per
        // file: no blocks of its own.
        if (!in_bin()) {
            definition_.emplace(definition);
        }
    }

    // Must come first: it fills token_offset_, which write_definition patches once the hash is
    // known.
    Status start(bool empty) {
        std::string opening = bundle_opening(options_, empty, token_offset_);
        return text(opening);
    }
    Status add(const NamedFile &file, Storage storage);
    // The closing text; the token patched in; the entries for the header.
    Result<std::uint32_t> finish();
    std::span<const BundleEntry> entries() const { return entries_; }
    std::size_t token_offset() const { return token_offset_; }

private:
    Status add_bytes(BundleEntry &entry, InputPieces &pieces, std::size_t index);
    // The files' bytes go into NAME.bin, not into the definition's text.
    bool in_bin() const { return options_.form == Form::incbin || options_.form == Form::embed; }

    const BundleOptions &options_;
    // All text goes through the blocks when they exist, so it stays in order with the values that
    // write_values appends to them.
    Status text(std::string_view text) {
        return definition_ ? definition_->append(text) : definition_file_.write(text);
    }

    AsideFile &definition_file_;
    std::optional<TextBlocks> definition_;
    std::optional<TextBlocks> bin_blocks_;
    AsideFile *bin_;
    std::vector<BundleEntry> entries_;
    ContentHash hash_;
    std::size_t token_offset_ = 0;
    std::uint64_t bin_size_ = 0;
};

// The list and string forms write the entry's opening and then its values, and stored_size is the
// count streamed. The bin forms pad NAME.bin to the alignment before the bytes and then add the
// tail bytes array_length asks for.
Status BundleWriter::add_bytes(BundleEntry &entry, InputPieces &pieces, std::size_t index) {
    if (!in_bin()) {
        if (Status opened = text(entry_opening(options_, index)); !opened) {
            return opened;
        }
        Result<std::uint64_t> count = write_values(*definition_, options_.form, pieces, hash_);
        if (!count) {
            return count.failure();
        }
        entry.stored_size = count.value();
        return converter::success();
    }
    // Relies on bin_ being non-null here; write_definition passes null only when no bin path is
    // set.
    if (!bin_blocks_) {
        bin_blocks_.emplace(*bin_);
    }
    const std::uint64_t align = options_.align == 0 ? 1 : options_.align;
    // Rounds up to the alignment: with bin_size_ 10 and align 8, start is 16 and 6 zero bytes pad.
    // With align 0, treated as 1, nothing is padded.
    const std::uint64_t start = (bin_size_ + align - 1) / align * align;
    if (Status padded = bin_blocks_->append(std::string(static_cast<std::size_t>(start - bin_size_), '\0'));
        !padded) {
        return padded;
    }
    entry.offset = start;
    Result<std::uint64_t> count = copy_bytes(*bin_blocks_, pieces, hash_);
    if (!count) {
        return count.failure();
    }
    entry.stored_size = count.value();
    const std::uint64_t length = array_length(options_, entry);
    // For example, 5 stored bytes and nul_terminated give a length of 6, so one 0 byte follows and
    // the next file starts at 16 + 6 = 22 before alignment.
    bin_size_ = start + length;
    return bin_blocks_->append(std::string(static_cast<std::size_t>(length - entry.stored_size), '\0'));
}

Status BundleWriter::add(const NamedFile &file, Storage storage) {
    Result<Payload> payload = bundle_payload(file, storage, options_.nul_terminated);
    if (!payload) {
        return payload.failure();
    }
    // Sizes and the offset are filled in by add_bytes and below. The codec comes from the payload,
    // which may have fallen back to raw.
    BundleEntry entry{file.name, 0, 0, payload.value().codec, 0};
    InputPieces pieces = payload.value().pieces();
    if (Status added = add_bytes(entry, pieces, entries_.size()); !added) {
        return added;
    }
    // A raw file's unpacked size is simply the number of bytes stored.
    entry.unpacked_size =
        payload.value().codec != Codec::raw ? *payload.value().unpacked_size : entry.stored_size;
    // Feeding the entry's facts after its bytes ties the token to each name, size, codec and
    // offset as well as to the content.
    const std::string facts = entry_facts(entry);
    hash_.feed({reinterpret_cast<const unsigned char *>(facts.data()), facts.size()});
    entries_.push_back(std::move(entry));
    return text(entry_closing(options_, entries_.back(), entries_.size() - 1));
}

// Writes the table, flushes the blocks, and finishes the hash with the bundle's settings, so
// changing an option changes the token even when the bytes are the same.
Result<std::uint32_t> BundleWriter::finish() {
    Status done = text(bundle_closing(options_, entries_));
    if (done && definition_) {
        done = definition_->finish();
    }
    if (done && bin_blocks_) {
        done = bin_blocks_->finish();
    }
    if (!done) {
        return done.failure();
    }
    return run_token(hash_.finish(bundle_settings(options_)));
}

// For the incbin form, embed_bundle later replaces bin_path with its absolute form.
BundleOptions bundle_options(const Options &options, const OutputPaths &paths) {
    BundleOptions bundle;
    bundle.name = options.name;
    bundle.form = options.form;
    bundle.align = options.align;
    bundle.section = options.section;
    bundle.nul_terminated = options.nul;
    bundle.bin_path = paths.bin;
    return bundle;
}

// The definition (and NAME.bin) streamed aside, its token patched in last;
// the entries for the header.
Result<std::uint32_t> write_definition(const Options &options, const Scan &scan, OutputSet &outputs,
                                       const BundleOptions &bundle, std::vector<BundleEntry> &entries) {
    // NAME.bin is started only when the outputs have a bin path; otherwise bin is null.
    Result<AsideFile *> definition = outputs.start_definition();
    if (!definition) {
        return definition.failure();
    }
    Result<AsideFile *> bin =
        outputs.paths().bin.empty() ? Result<AsideFile *>(nullptr) : outputs.start_bin();
    if (!bin) {
        return bin.failure();
    }
    BundleWriter writer(bundle, *definition.value(), bin.value());
    Status written = writer.start(scan.files.empty());
    for (std::size_t i = 0; written && i < scan.files.size(); ++i) {
        written = writer.add(scan.files[i], options.storage);
    }
    Result<std::uint32_t> token = written ? writer.finish() : written.failure();
    if (!token) {
        return token;
    }
    // Copied out now, because entries() is a span into the writer, which ends with this function.
    entries.assign(writer.entries().begin(), writer.entries().end());
    // The token is patched in only after all the text is written. The definition is closed before
    // NAME.bin.
    if (written = definition.value()->write_at(writer.token_offset(), token_digits(token.value())); written) {
        written = definition.value()->close();
    }
    if (written && bin.value() != nullptr) {
        written = bin.value()->close();
    }
    return written ? token : written.failure();
}

// The depfile's text: every path as make reads it, '/' between folders.
Status bundle_rule(const OutputPaths &paths, const Scan &scan, std::optional<std::string> &rule) {
    // Targets come in the order header, definition, NAME.bin, all with '/' separators.
    // depfile_text yields nothing when some path cannot be written in a make rule.
    std::vector<std::string> targets;
    for (const std::string *path : {&paths.header, &paths.definition, &paths.bin}) {
        if (!path->empty()) {
            targets.push_back(utf8(fs::path(std::u8string(path->begin(), path->end())).generic_u8string()));
        }
    }
    std::vector<std::string> files;
    for (const NamedFile &file : scan.files) {
        files.push_back(utf8(file.path.generic_u8string()));
    }
    std::vector<std::string> folders;
    for (const fs::path &folder : scan.folders) {
        folders.push_back(utf8(folder.generic_u8string()));
    }
    rule = depfile_text(targets, files, std::move(folders));
    if (!rule) {
        return failure("--depfile cannot name '" + inexpressible_for_make(targets).value_or("") +
                       "' in a make rule");
    }
    return converter::success();
}

} // namespace

// The order matters. Files are found and outputs checked against inputs and the scan, and the
// depfile rule is built, all before OutputSet::claim, so these failures happen before the output
// folder is claimed. The header is written last, with the token the definition carries.
Status embed_bundle(const Options &options) {
    Scan scan;
    if (Status found = find_files(options, scan); !found) {
        return found;
    }
    const OutputPaths paths = output_paths(options);
    std::vector<std::string> inputs;
    for (const NamedFile &file : scan.files) {
        inputs.push_back(utf8(file.path));
    }
    if (Status checked = check_outputs(paths, inputs); !checked) {
        return checked;
    }
    if (Status checked = check_not_scanned(options, paths); !checked) {
        return checked;
    }
    std::optional<std::string> rule;
    if (!paths.depfile.empty()) {
        if (Status made = bundle_rule(paths, scan, rule); !made) {
            return made;
        }
    }
    // The incbin definition names NAME.bin for the assembler, so it needs the absolute path.
    BundleOptions bundle = bundle_options(options, paths);
    if (options.form == Form::incbin) {
        Result<std::string> absolute = absolute_path(paths.bin);
        if (!absolute) {
            return absolute.failure();
        }
        bundle.bin_path = absolute.value();
    }
    Result<OutputSet> claimed = OutputSet::claim(paths, options.output_dir);
    if (!claimed) {
        return claimed.failure();
    }
    OutputSet &outputs = claimed.value();
    std::vector<BundleEntry> entries;
    Result<std::uint32_t> token = write_definition(options, scan, outputs, bundle, entries);
    if (!token) {
        return token.failure();
    }
    if (rule) {
        if (Status written = outputs.write_depfile(*rule); !written) {
            return written;
        }
    }
    if (Status written = outputs.write_header(bundle_header(bundle, entries, token.value())); !written) {
        return written;
    }
    return outputs.settle();
}

} // namespace embed
