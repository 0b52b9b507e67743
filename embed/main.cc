// rlearray-embed: writes a file's bytes, packed or as they are, as a header
// and a definition that a C or C++ program compiles in. Every output is
// written aside and renamed into place, the definition first and the header
// last, under a lock on the output folder: a run killed at any moment leaves
// each output whole, and a header always belongs to the definition beside it
// (the run token says so at compile time).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "array_writer.h"
#include "bundle_command.h"
#include "background_writer.h"
#include "console.h"
#include "embed_text.h"
#include "files.h"
#include "interrupts.h"
#include "large_memory.h"
#include "messages.h"
#include "options.h"
#include "output_folder.h"
#include "pack_input.h"
#include "read_ahead.h"
#include "rle_pack.h"

namespace {

using converter::Failure;
using converter::Result;
using converter::Status;
using embed::failure;
using embed::Form;
using embed::Options;
using embed::Storage;

constexpr std::size_t kPieceSize = converter::ReadAhead::kBlockSize;
constexpr char kTemporarySuffix[] = ".rlearray-embed-tmp";
constexpr std::string_view kOwnPrefix = "rlearray-embed: ";

// A message of the shared converter code (reading, memory), as this
// program's one line; one of its own stays as it is.
Failure as_own(const Failure &shared) {
    if (shared.message.starts_with(kOwnPrefix)) {
        return shared;
    }
    std::string text = shared.message;
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    std::replace(text.begin(), text.end(), '\n', ' ');
    return failure(text);
}

std::string joined(const std::string &folder, const std::string &name) {
    if (folder.empty()) {
        return name;
    }
    const char last = folder.back();
    return folder + (last == '/' || last == '\\' ? "" : "/") + name;
}

// The temporary beside path: .NAME.ext.rlearray-embed-tmp in the same folder.
std::string temporary_for(const std::string &path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, start) + "." + path.substr(start) + kTemporarySuffix;
}

// The bytes to embed: in memory (packed, or raw from a pipe that was read to
// pack it), or streamed from the input.
struct Payload {
    std::optional<run_length::Buffer> memory;
    std::span<const std::uint8_t> bytes;
    std::optional<converter::InputFile> stream;
    std::optional<std::uint64_t> unpacked_size;
    bool packed = false;
};

bool does_not_pay(const Failure &failed) { return failed.message == converter::messages::kDoesNotPay; }

// Why an input of size bytes was not packed, where it must be.
Failure not_packed(const std::string &path, std::uint64_t size) {
    if (size > run_length::kMaxInputSize) {
        return failure("input '" + path + "' is too large to pack: the limit is " +
                       std::to_string(run_length::kMaxInputSize) + " bytes");
    }
    return failure("packing '" + path +
                   "' does not pay (the packed bytes would not be fewer): use --raw or --auto");
}

// What a pipe or a device delivers, read to its end.
Result<run_length::Buffer> read_whole(converter::InputFile &input) {
    Result<run_length::Buffer> allocated = run_length::Buffer::allocate(std::size_t{1} << 16);
    if (!allocated) {
        return allocated;
    }
    run_length::Buffer &buffer = allocated.value();
    std::size_t filled = 0;
    for (;;) {
        if (filled == buffer.size() && !buffer.resize(buffer.size() * 2)) {
            return converter::out_of_memory(buffer.size() * 2);
        }
        Result<std::size_t> got = input.read_some(buffer.span().subspan(filled));
        if (!got) {
            return got.failure();
        }
        if (got.value() == 0) {
            break;
        }
        filled += got.value();
    }
    if (!buffer.resize(filled)) {
        return converter::out_of_memory(filled);
    }
    return allocated;
}

// Packs bytes already in memory; nothing when packing does not pay.
Result<std::optional<run_length::Buffer>> pack_memory(std::span<const std::uint8_t> bytes,
                                                      std::size_t &length) {
    Result<run_length::Buffer> output =
        run_length::Buffer::allocate(run_length::packed_capacity(bytes.size()));
    if (!output) {
        return output.failure();
    }
    const std::optional<std::size_t> packed = run_length::rle_pack(bytes, output.value().span());
    if (!packed) {
        return std::optional<run_length::Buffer>();
    }
    length = *packed;
    return std::optional<run_length::Buffer>(std::move(output.value()));
}

Result<Payload> payload_from_memory(run_length::Buffer whole, const Options &options) {
    Payload payload;
    const std::size_t size = whole.size();
    payload.unpacked_size = size;
    if (size <= run_length::kMaxInputSize) {
        std::size_t length = 0;
        Result<std::optional<run_length::Buffer>> packed = pack_memory(whole.span(), length);
        if (!packed) {
            return packed.failure();
        }
        if (packed.value()) {
            payload.memory.emplace(std::move(*packed.value()));
            payload.bytes = payload.memory->span().first(length);
            payload.packed = true;
            return payload;
        }
    }
    if (options.storage == Storage::packed) {
        return not_packed(options.input, size);
    }
    payload.memory.emplace(std::move(whole));
    payload.bytes = payload.memory->span();
    return payload;
}

Result<converter::InputFile> open_input(const std::string &path) {
    Result<converter::InputFile> input = converter::InputFile::open(path);
    if (!input) {
        if (embed::is_folder(path)) {
            return failure("input '" + path + "' is a folder");
        }
        return failure("cannot open input '" + path + "': " + embed::why_unreadable(path));
    }
    return input;
}

// The bytes to embed as the storage asks: packed when it pays (and must),
// else streamed from the file, which --auto opens again for that.
Result<Payload> take_payload(converter::InputFile input, const Options &options) {
    if (options.storage == Storage::raw) {
        Payload payload;
        payload.stream.emplace(std::move(input));
        return payload;
    }
    // What states no size (or 0, as files of /proc do) is read to its end first.
    if (!input.info().regular || input.info().size == 0) {
        Result<run_length::Buffer> whole = read_whole(input);
        if (!whole) {
            return as_own(whole.failure());
        }
        return payload_from_memory(std::move(whole.value()), options);
    }
    const std::uint64_t size = input.info().size;
    if (size <= run_length::kMaxInputSize) {
        Result<run_length::Packed> packed = run_length::pack_input(run_length::source_of(input));
        if (packed) {
            Payload payload;
            payload.unpacked_size = packed.value().input_size;
            payload.packed = true;
            payload.bytes = packed.value().array();
            payload.memory.emplace(std::move(packed.value().buffer));
            return payload;
        }
        if (!does_not_pay(packed.failure())) {
            return as_own(packed.failure());
        }
    }
    if (options.storage == Storage::packed) {
        return not_packed(options.input, size);
    }
    // Packing stopped part way: the bytes are read again from the start.
    Result<converter::InputFile> again = open_input(options.input);
    if (!again) {
        return again.failure();
    }
    Payload payload;
    payload.unpacked_size = size;
    payload.stream.emplace(std::move(again.value()));
    return payload;
}

// Text into the file in large blocks, written on a thread of the writer's
// own while the next block is made.
class TextBlocks {
public:
    explicit TextBlocks(converter::TextSink &sink) : background_(sink) {}

    // Room for at most wanted bytes (wanted <= the block size) at the end.
    Result<char *> room(std::size_t wanted) {
        if (block_.empty() || block_.size() - used_ < wanted) {
            if (Status handed = hand_over(); !handed) {
                return handed.failure();
            }
            Result<std::span<char>> next = background_.room();
            if (!next) {
                return next.failure();
            }
            block_ = next.value();
        }
        return block_.data() + used_;
    }
    void used(std::size_t count) { used_ += count; }

    Status append(std::string_view text) {
        while (!text.empty()) {
            Result<char *> at = room(1);
            if (!at) {
                return at.failure();
            }
            const std::size_t count = std::min(text.size(), block_.size() - used_);
            std::memcpy(at.value(), text.data(), count);
            used_ += count;
            text.remove_prefix(count);
        }
        return converter::success();
    }

    // Returns once every byte is written.
    Status finish() {
        if (Status handed = hand_over(); !handed) {
            return handed;
        }
        return background_.finish();
    }

private:
    Status hand_over() {
        if (used_ == 0) {
            return converter::success();
        }
        block_ = {};
        return background_.write(std::exchange(used_, 0));
    }

    converter::BackgroundWriter background_;
    std::span<char> block_;
    std::size_t used_ = 0;
};

// Reads the input with this program's message for a failure.
Result<std::size_t> read_some_of(converter::InputFile &input, std::span<std::uint8_t> room) {
    Result<std::size_t> got = input.read_some(room);
    if (!got) {
        return as_own(got.failure());
    }
    return got;
}

// Pieces of what is in memory, as a reader would deliver them.
class MemoryPieces {
public:
    explicit MemoryPieces(std::span<const std::uint8_t> bytes) : left_(bytes) {}
    Result<std::span<const std::uint8_t>> next() {
        const std::span<const std::uint8_t> piece = left_.first(std::min(left_.size(), kPieceSize));
        left_ = left_.subspan(piece.size());
        return piece;
    }

private:
    std::span<const std::uint8_t> left_;
};

// The values of the list or string form from pieces, hashed on the way.
template <typename Pieces>
Result<std::uint64_t> write_values(TextBlocks &blocks, Form form, Pieces &pieces, embed::ContentHash &hash) {
    // A piece at most this large is formatted in one go.
    constexpr std::size_t kChunk = std::size_t{64} * 1024;
    static_assert(embed::max_escaped_size(kChunk) <= converter::BackgroundWriter::kBlockSize);
    static_assert(converter::max_formatted_size(kChunk) <= converter::BackgroundWriter::kBlockSize);
    int column = 0;
    embed::StringFormatter strings;
    std::uint64_t count = 0;
    for (;;) {
        Result<std::span<const std::uint8_t>> piece = pieces.next();
        if (!piece) {
            return piece.failure();
        }
        std::span<const std::uint8_t> bytes = piece.value();
        if (bytes.empty()) {
            break;
        }
        hash.feed(bytes);
        count += bytes.size();
        while (!bytes.empty()) {
            const std::span<const std::uint8_t> chunk = bytes.first(std::min(bytes.size(), kChunk));
            bytes = bytes.subspan(chunk.size());
            Result<char *> at =
                blocks.room(form == Form::string ? embed::max_escaped_size(chunk.size())
                                                 : converter::max_formatted_size(chunk.size()));
            if (!at) {
                return at.failure();
            }
            blocks.used(form == Form::string ? strings.format(chunk, at.value())
                                             : converter::format_values(chunk, column, at.value()));
        }
    }
    if (Status ended = blocks.append(strings.finish()); !ended) {
        return ended.failure();
    }
    return count;
}

// The hash that ties the files of one run, and its token: of the bytes,
// then of what else the files say.
void take_token(const embed::ContentHash &hash, embed::ArrayFacts &facts) {
    std::string settings = facts.name + '\n' + std::to_string(static_cast<int>(facts.form)) + '\n' +
                           std::to_string(facts.size) + '\n' + (facts.packed ? "packed" : "raw") + '\n' +
                           (facts.unpacked_size ? std::to_string(*facts.unpacked_size) : "-") + '\n' +
                           std::to_string(facts.align) + '\n' + facts.section +
                           (facts.nul_terminated ? "\nnul" : "");
    facts.content_hash = hash.finish(settings);
    facts.token = embed::run_token(facts.content_hash);
}

struct Run {
    const Options &options;
    std::string header_path;
    std::string definition_path;
    std::string bin_path;
};

// The finished file aside, in place of output unless output holds its bytes already.
Status settle(embed::AsideFile &aside, const std::string &output) {
    Result<bool> same = embed::same_content(aside.path(), output);
    if (!same) {
        return same.failure();
    }
    return same.value() ? aside.remove() : aside.put_in_place(output);
}

Result<embed::AsideFile> aside_with(const std::string &output, std::string_view text) {
    Result<embed::AsideFile> aside = embed::AsideFile::create(temporary_for(output));
    if (!aside) {
        return aside;
    }
    if (Status written = aside.value().write(text); !written) {
        return written.failure();
    }
    if (Status closed = aside.value().close(); !closed) {
        return closed.failure();
    }
    return aside;
}

// The list or string form's definition, aside; the facts get the size and token.
template <typename Pieces>
Result<embed::AsideFile> list_or_string_definition(const Run &run, embed::ArrayFacts &facts, Pieces &pieces) {
    Result<embed::AsideFile> aside = embed::AsideFile::create(temporary_for(run.definition_path));
    if (!aside) {
        return aside;
    }
    const embed::DefinitionFrame frame = embed::definition_frame(facts, false);
    embed::ContentHash hash;
    {
        TextBlocks blocks(aside.value());
        Status written = blocks.append(frame.opening);
        if (!written) {
            return written.failure();
        }
        Result<std::uint64_t> count = write_values(blocks, facts.form, pieces, hash);
        if (!count) {
            return count.failure();
        }
        facts.size = count.value();
        if (facts.unpacked_size && !facts.packed) {
            facts.unpacked_size = facts.size;
        }
        if (written = blocks.append(frame.closing); !written) {
            return written.failure();
        }
        if (written = blocks.finish(); !written) {
            return written.failure();
        }
    }
    take_token(hash, facts);
    if (facts.size == 0) {
        // No byte came: the array is the one padding byte, in a frame of its own.
        if (Status closed = aside.value().close(); !closed) {
            return closed.failure();
        }
        if (Status removed = aside.value().remove(); !removed) {
            return removed.failure();
        }
        const embed::DefinitionFrame empty = embed::definition_frame(facts, true);
        return aside_with(run.definition_path, empty.opening + empty.closing);
    }
    if (Status patched = aside.value().write_at(frame.token_offset, embed::token_digits(facts.token));
        !patched) {
        return patched.failure();
    }
    if (Status closed = aside.value().close(); !closed) {
        return closed.failure();
    }
    return aside;
}

// Hashes every piece, and writes it to copy when there is one.
template <typename Pieces>
Result<std::uint64_t> hash_all(Pieces &pieces, embed::ContentHash &hash, embed::AsideFile *copy) {
    std::uint64_t count = 0;
    for (;;) {
        Result<std::span<const std::uint8_t>> piece = pieces.next();
        if (!piece) {
            return piece.failure();
        }
        if (piece.value().empty()) {
            return count;
        }
        hash.feed(piece.value());
        count += piece.value().size();
        if (copy != nullptr) {
            const std::string_view bytes(reinterpret_cast<const char *>(piece.value().data()),
                                         piece.value().size());
            if (Status written = copy->write(bytes); !written) {
                return written.failure();
            }
        }
    }
}

// The streamed input hashed, and copied into bin's file aside when bin is given.
Result<std::uint64_t> hash_stream(Payload &payload, embed::ContentHash &hash, embed::AsideFile *bin) {
    converter::ReadAhead reader(
        [&payload](std::span<std::uint8_t> room) { return read_some_of(*payload.stream, room); },
        std::numeric_limits<std::uint64_t>::max());
    Result<std::uint64_t> count = hash_all(reader, hash, bin);
    if (count && bin != nullptr) {
        if (Status closed = bin->close(); !closed) {
            return closed.failure();
        }
    }
    return count;
}

// The definition of a form whose bytes are in a file of their own: incbin
// reads the input where it is when it is streamed, or else NAME.bin; embed
// always NAME.bin, beside the definition. The facts get the size and token,
// bin the NAME.bin written aside.
Result<embed::AsideFile> file_definition(const Run &run, embed::ArrayFacts &facts, Payload &payload,
                                         std::optional<embed::AsideFile> &bin) {
    const bool incbin = facts.form == Form::incbin;
    embed::ContentHash hash;
    if (payload.stream && incbin) {
        Result<std::uint64_t> count = hash_stream(payload, hash, nullptr);
        if (!count) {
            return count.failure();
        }
        facts.size = count.value();
    } else if (payload.stream) {
        Result<embed::AsideFile> aside = embed::AsideFile::create(temporary_for(run.bin_path));
        if (!aside) {
            return aside;
        }
        bin.emplace(std::move(aside.value()));
        Result<std::uint64_t> count = hash_stream(payload, hash, &*bin);
        if (!count) {
            return count.failure();
        }
        facts.size = count.value();
    } else {
        hash.feed(payload.bytes);
        facts.size = payload.bytes.size();
        const std::string_view bytes(reinterpret_cast<const char *>(payload.bytes.data()),
                                     payload.bytes.size());
        Result<embed::AsideFile> written = aside_with(run.bin_path, bytes);
        if (!written) {
            return written;
        }
        bin.emplace(std::move(written.value()));
    }
    if (facts.unpacked_size && !facts.packed) {
        facts.unpacked_size = facts.size;
    }
    take_token(hash, facts);
    if (!incbin) {
        return aside_with(run.definition_path, embed::embed_definition(facts));
    }
    Result<std::string> absolute = embed::absolute_path(bin ? run.bin_path : run.options.input);
    if (!absolute) {
        return absolute.failure();
    }
    return aside_with(run.definition_path, embed::incbin_definition(facts, absolute.value()));
}

Result<embed::AsideFile> streamed_definition(const Run &run, embed::ArrayFacts &facts, Payload &payload) {
    if (payload.stream) {
        converter::ReadAhead reader(
            [&payload](std::span<std::uint8_t> room) { return read_some_of(*payload.stream, room); },
            std::numeric_limits<std::uint64_t>::max());
        return list_or_string_definition(run, facts, reader);
    }
    MemoryPieces pieces(payload.bytes);
    return list_or_string_definition(run, facts, pieces);
}

Status write_outputs(const Run &run, Payload &payload) {
    embed::ArrayFacts facts;
    facts.name = run.options.name;
    facts.form = run.options.form;
    facts.unpacked_size = payload.unpacked_size;
    facts.packed = payload.packed;
    facts.nul_terminated = run.options.nul && !payload.packed;
    facts.align = run.options.align;
    facts.section = run.options.section;

    std::optional<embed::AsideFile> bin;
    std::optional<embed::AsideFile> definition;
    {
        const bool own_file = facts.form == Form::incbin || facts.form == Form::embed;
        Result<embed::AsideFile> written =
            own_file ? file_definition(run, facts, payload, bin) : streamed_definition(run, facts, payload);
        if (!written) {
            return written.failure();
        }
        definition.emplace(std::move(written.value()));
    }

    std::optional<embed::AsideFile> depfile;
    if (!run.options.depfile.empty()) {
        const std::optional<std::string> rule =
            embed::make_rule({run.header_path, run.definition_path}, run.options.input);
        Result<embed::AsideFile> written = aside_with(run.options.depfile, rule.value_or(""));
        if (!written) {
            return written.failure();
        }
        depfile.emplace(std::move(written.value()));
    }
    Result<embed::AsideFile> header = aside_with(run.header_path, embed::header_text(facts));
    if (!header) {
        return header.failure();
    }
    // Everything is aside: now into place, the header last. The binary goes
    // after the definition: a run stopped between the two leaves a new
    // definition beside the old header, which the run token refuses, where
    // the other way round the old definition would take in the new bytes
    // unseen.
    if (Status settled = settle(*definition, run.definition_path); !settled) {
        return settled;
    }
    if (bin) {
        if (Status settled = settle(*bin, run.bin_path); !settled) {
            return settled;
        }
    }
    if (depfile) {
        if (Status settled = settle(*depfile, run.options.depfile); !settled) {
            return settled;
        }
    }
    return settle(header.value(), run.header_path);
}

Status embed_input(const Options &options) {
    if (std::optional<Failure> problem = embed::name_problem(options.name, embed::reserved_names())) {
        return *problem;
    }
    Run run{options, joined(options.output_dir, options.name + ".h"),
            joined(options.output_dir, options.name + ".array.c"),
            joined(options.output_dir, options.name + ".bin")};
    if (!options.depfile.empty()) {
        if (const std::optional<std::string> path =
                embed::inexpressible_for_make({run.header_path, run.definition_path, options.input})) {
            return failure("--depfile cannot name '" + *path + "' in a make rule");
        }
    }
    Result<converter::InputFile> input = open_input(options.input);
    if (!input) {
        return input.failure();
    }
    if (options.form == Form::incbin && options.storage == Storage::raw && !input.value().info().regular) {
        return failure("input '" + options.input +
                       "' is not a regular file, which --form=incbin --raw needs");
    }
    Result<embed::FolderLock> lock =
        embed::FolderLock::take(options.output_dir.empty() ? "." : options.output_dir);
    if (!lock) {
        return lock.failure();
    }
    // What a killed run left aside.
    std::vector<std::string> outputs = {run.header_path, run.definition_path, run.bin_path};
    if (!options.depfile.empty()) {
        outputs.push_back(options.depfile);
    }
    for (const std::string &output : outputs) {
        if (Status removed = embed::remove_stale(temporary_for(output)); !removed) {
            return removed;
        }
    }
    Result<Payload> payload = take_payload(std::move(input.value()), options);
    if (!payload) {
        return payload.failure();
    }
    if (options.form == Form::incbin && payload.value().stream && !payload.value().stream->info().regular) {
        return failure("input '" + options.input +
                       "' is not a regular file, which --form=incbin --raw needs");
    }
    return write_outputs(run, payload.value());
}

// There is nowhere left to tell of a failure to print one.
void say_error(const std::string &message) { static_cast<void>(std::fputs(message.c_str(), stderr)); }

int run(int argc, const char *const *argv) {
    converter::handle_interrupts();
    // The arguments after the program's own name.
    std::vector<std::string> args = converter::command_line(argc, argv);
    if (!args.empty()) {
        args.erase(args.begin());
    }
    const std::span<const std::string> arguments(args);
    if (const embed::Asked asked = embed::asked_at_once(arguments); asked != embed::Asked::nothing) {
        converter::print_message(asked == embed::Asked::help
                                     ? embed::help_text()
                                     : std::string("rlearray-embed " RLEARRAY_VERSION "\n"));
        return 0;
    }
    if (embed::asks_for_bundle(arguments)) {
        const Status bundled = embed::run_bundle(arguments);
        if (!bundled) {
            say_error(bundled.failure().message);
            return 1;
        }
        return 0;
    }
    Result<Options> options = embed::parse_options(args);
    if (!options) {
        say_error(options.failure().message);
        return 1;
    }
    const Status embedded = embed_input(options.value());
    if (!embedded) {
        say_error(as_own(embedded.failure()).message);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc &) {
        static_cast<void>(std::fputs("rlearray-embed: out of memory\n", stderr));
    } catch (const std::exception &error) {
        static_cast<void>(std::fputs("rlearray-embed: ", stderr));
        static_cast<void>(std::fputs(error.what(), stderr));
        static_cast<void>(std::fputs("\n", stderr));
    }
    return 1;
}
