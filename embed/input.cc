/*
 * Turns an input path into a Payload: either a file left open to be streamed raw, or bytes held in
 * memory and stored as run-length, LZ4 or raw, as the Storage option asks. take_payload chooses
 * from the size the file states. An unknown size or a possible LZ4 means the whole input is read
 * first; otherwise run-length packs straight from the file, and if that does not pay, the file is
 * reopened and streamed raw. InputPieces hands out memory bytes first and a file's bytes after,
 * and checks at the end that a file of stated size delivered it. in_own_words puts failures into
 * prefixed messages naming the path.
 */
#include "input.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "lz4_pack.h"
#include "rle_pack.h"

namespace embed {
namespace {

using converter::Failure;
using converter::FailureKind;
using converter::Result;

// in_own_words returns messages that already carry this prefix unchanged.
constexpr std::string_view kOwnPrefix = "rlearray-embed: ";

Result<converter::InputFile> open_input(const std::string &path) {
    Result<converter::InputFile> input = converter::InputFile::open(path);
    if (!input) {
        return in_own_words(input.failure(), path);
    }
    return input;
}

// 0 means no size is known: pipes and other non-regular files state nothing, and neither do
// regular files that report 0.
std::uint64_t stated_size(const converter::InputFile &file) {
    return file.info().regular ? file.info().size : 0;
}

// Nothing is read here: the open file is handed over whole, and codec and unpacked_size keep
// whatever a Payload starts with.
Payload raw_stream(converter::InputFile file) {
    Payload payload;
    payload.stated = stated_size(file);
    payload.file.emplace(std::move(file));
    return payload;
}

// stated is the array's own length, which is the packed length when the bytes are packed;
// unpacked_size is the input's length.
Payload in_memory(run_length::Buffer buffer, std::span<const std::uint8_t> bytes, Codec codec,
                  std::uint64_t unpacked_size) {
    Payload payload;
    payload.memory.emplace(std::move(buffer));
    payload.bytes = bytes;
    payload.codec = codec;
    payload.unpacked_size = unpacked_size;
    payload.stated = bytes.size();
    return payload;
}

Payload in_memory(run_length::Packed packed, Codec codec) {
    // The span is taken while the buffer still sits in packed, before the buffer is moved out.
    const std::span<const std::uint8_t> array = packed.array();
    return in_memory(std::move(packed.buffer), array, codec, packed.input_size);
}

// Whether the storage takes the whole input into memory, for the LZ4 packer.
bool takes_lz4(Storage storage) { return storage == Storage::lz4 || storage == Storage::smallest; }

// too_large and out_of_memory get their own wording; does_not_pay leaves the switch and reaches
// the message after it.
Failure lz4_failure(lz4::PackError error, const std::string &path) {
    switch (error) {
    case lz4::PackError::too_large:
        return in_own_words(run_length::too_large_to_pack(path), path);
    case lz4::PackError::out_of_memory:
        return Failure{std::string(kOwnPrefix) + "out of memory while packing '" + path + "' as LZ4\n",
                       FailureKind::out_of_memory};
    case lz4::PackError::does_not_pay:
        break;
    }
    return Failure{std::string(kOwnPrefix) + "packing '" + path +
                       "' as LZ4 does not pay (the array would not be smaller): use --smallest or --raw\n",
                   FailureKind::does_not_pay};
}

// The LZ4 array of bytes; with the payoff not required, whatever its size.
Result<run_length::Packed> lz4_array(std::span<const std::uint8_t> bytes, lz4::Payoff payoff,
                                     const std::string &path) {
    // Failure to allocate the packed_capacity room is reported as running out of memory while
    // packing LZ4.
    Result<run_length::Buffer> room = run_length::Buffer::allocate(lz4::packed_capacity(bytes.size()));
    if (!room) {
        return lz4_failure(lz4::PackError::out_of_memory, path);
    }
    const lz4::PackResult packed = lz4::lz4_pack(bytes, room.value().span(), payoff);
    if (!packed) {
        return lz4_failure(packed.error(), path);
    }
    // Packed holds the input size, the buffer, and the packed length used from it.
    return run_length::Packed{bytes.size(), std::move(room.value()), packed.size()};
}

// --smallest, as smallest_codec chooses. Without the memory for LZ4, the
// smaller of raw and run-length, which the user is told.
Result<Payload> smallest_payload(run_length::Buffer kept, const std::string &path, bool nul) {
    const std::size_t size = kept.size();
    Result<run_length::Packed> rle = run_length::pack_memory(kept.span());
    // A run-length result that does not pay only drops that codec from the choice, and so does LZ4
    // running out of memory below; any other failure stops here.
    if (!rle && rle.failure().kind != FailureKind::does_not_pay) {
        return in_own_words(rle.failure(), path);
    }
    Result<run_length::Packed> lz4 = lz4_array(kept.span(), lz4::Payoff::not_required, path);
    if (!lz4 && lz4.failure().kind != FailureKind::out_of_memory) {
        return lz4.failure();
    }
    if (!lz4) {
        const std::string note = std::string(kOwnPrefix) + "out of memory while packing '" + path +
                                 "' as LZ4: stored as the smaller of raw and run-length\n";
        // The note goes to stderr and the run goes on; a failed write of it is ignored.
        static_cast<void>(std::fputs(note.c_str(), stderr));
    }
    // A failed codec becomes nullopt, which smallest_codec never picks.
    const auto length = [](Result<run_length::Packed> &packed) {
        return packed ? std::optional<std::uint64_t>(packed.value().length) : std::nullopt;
    };
    // With nul the raw array holds one more byte, its 0, so raw weighs size + 1. For example, 100
    // bytes against a 100-byte LZ4 array then picks LZ4.
    switch (smallest_codec(size + (nul ? 1 : 0), length(rle), length(lz4))) {
    case Codec::run_length:
        return in_memory(std::move(rle.value()), Codec::run_length);
    case Codec::lz4:
        return in_memory(std::move(lz4.value()), Codec::lz4);
    case Codec::raw:
        break;
    }
    // The span is taken before kept is moved into the payload.
    const std::span<const std::uint8_t> bytes = kept.span();
    return in_memory(std::move(kept), bytes, Codec::raw, size);
}

// The input, whole in memory, as --lz4 or --smallest stores it.
Result<Payload> lz4_payload(run_length::Buffer kept, const std::string &path, Storage storage, bool nul) {
    if (storage == Storage::smallest) {
        return smallest_payload(std::move(kept), path, nul);
    }
    // Here the packing must pay, so an LZ4 array that would not be smaller comes back as a
    // failure.
    Result<run_length::Packed> lz4 = lz4_array(kept.span(), lz4::Payoff::required, path);
    if (!lz4) {
        return lz4.failure();
    }
    return in_memory(std::move(lz4.value()), Codec::lz4);
}

// What a stream delivered past the packer's limit, stored raw: the bytes read,
// then the rest of the stream.
Payload raw_past_limit(run_length::Buffer read, converter::InputFile file) {
    // in_memory gets an empty span because the buffer is about to move into payload.memory; the
    // span over it is taken afterwards, from where the buffer now lives.
    Payload payload = in_memory(std::move(read), {}, Codec::raw, 0);
    payload.bytes = payload.memory->span();
    // No total is known while the rest of the stream is still unread. A stated size of 0 lets an
    // InputPieces over this payload read that rest without a limit.
    payload.stated = 0;
    payload.unpacked_size.reset();
    payload.file.emplace(std::move(file));
    return payload;
}

// A stream read into memory up to the limit: packed when it pays, else kept
// (with the rest of the stream after it, past the limit) where the storage allows.
Result<Payload> stream_payload(converter::InputFile file, const std::string &path, Storage storage,
                               bool nul) {
    Result<run_length::Buffer> whole = run_length::read_up_to_limit(run_length::source_of(file));
    if (!whole) {
        return in_own_words(whole.failure(), path);
    }
    const std::size_t size = whole.value().size();
    // More than kMaxInputSize bytes in the buffer means the stream went on past the limit, and the
    // rest is still in file.
    if (size > run_length::kMaxInputSize) {
        // Storage::packed and Storage::lz4 cannot store such an input; every other storage keeps
        // it raw.
        if (storage == Storage::packed || storage == Storage::lz4) {
            return in_own_words(run_length::too_large_to_pack(path), path);
        }
        return raw_past_limit(std::move(whole.value()), std::move(file));
    }
    // Only the LZ4 storages leave here. A stated size of 0 under any other storage falls through
    // to run-length packing in memory.
    if (takes_lz4(storage)) {
        return lz4_payload(std::move(whole.value()), path, storage, nul);
    }
    run_length::Buffer kept = std::move(whole.value());
    Result<run_length::Packed> packed = run_length::pack_memory(kept.span());
    if (packed) {
        return in_memory(std::move(packed.value()), Codec::run_length);
    }
    // Any failure other than does_not_pay is an error, and so is does_not_pay under
    // Storage::packed; otherwise the bytes are kept raw.
    if (packed.failure().kind != FailureKind::does_not_pay || storage == Storage::packed) {
        return in_own_words(packed.failure(), path);
    }
    const std::span<const std::uint8_t> bytes = kept.span();
    return in_memory(std::move(kept), bytes, Codec::raw, size);
}

} // namespace

Result<Payload> take_payload(const std::string &path, Storage storage, bool nul) {
    Result<converter::InputFile> input = open_input(path);
    if (!input) {
        return input.failure();
    }
    converter::InputFile &file = input.value();
    // Raw storage reads nothing now, and the file is streamed later as it is.
    if (storage == Storage::raw) {
        return raw_stream(std::move(file));
    }
    const std::uint64_t size = stated_size(file);
    // A stated size over the limit is refused for LZ4 before any read. Under Storage::smallest it
    // leaves only raw, streamed from the file, and unpacked_size equals stated because the array
    // is the input itself.
    if (size > run_length::kMaxInputSize && storage == Storage::lz4) {
        return in_own_words(run_length::too_large_to_pack(path), path);
    }
    if (size > run_length::kMaxInputSize && storage == Storage::smallest) {
        Payload payload = raw_stream(std::move(file));
        payload.unpacked_size = payload.stated;
        return payload;
    }
    // What states no size (or 0, as files of /proc do) is read to its end first.
    if (size == 0 || takes_lz4(storage)) {
        return stream_payload(std::move(file), path, storage, nul);
    }
    // Only a size within the limit is packed from the file; a larger one goes straight to the
    // checks below.
    if (size <= run_length::kMaxInputSize) {
        Result<run_length::Packed> packed = run_length::pack_input(run_length::source_of(file));
        if (packed) {
            return in_memory(std::move(packed.value()), Codec::run_length);
        }
        if (packed.failure().kind != FailureKind::does_not_pay) {
            return in_own_words(packed.failure(), path);
        }
    }
    // Storage::packed allows nothing raw. An oversize file reports too large, and a small one that
    // did not pay gets the does_not_pay wording from an empty Failure.
    if (storage == Storage::packed) {
        return in_own_words(size > run_length::kMaxInputSize ? run_length::too_large_to_pack(path)
                                                             : Failure{"", FailureKind::does_not_pay},
                            path);
    }
    // Packing stopped part way: the bytes are read again from the start.
    Result<converter::InputFile> again = open_input(path);
    if (!again) {
        return again.failure();
    }
    Payload payload = raw_stream(std::move(again.value()));
    payload.unpacked_size = payload.stated;
    return payload;
}

// A null file means memory only, and stated 0 means the file's length is unknown.
InputPieces::InputPieces(std::span<const std::uint8_t> memory, converter::InputFile *file,
                         std::uint64_t stated)
    : memory_(memory), file_(file), stated_(stated) {}

Result<std::span<const std::uint8_t>> InputPieces::next() {
    // Memory goes out in pieces of at most ReadAhead::kBlockSize bytes, and done_ counts them
    // along with the file's bytes.
    if (!memory_.empty()) {
        const std::span<const std::uint8_t> piece =
            memory_.first(std::min(memory_.size(), converter::ReadAhead::kBlockSize));
        memory_ = memory_.subspan(piece.size());
        done_ += piece.size();
        return piece;
    }
    // With no file, an empty piece marks the end.
    if (file_ == nullptr) {
        return std::span<const std::uint8_t>();
    }
    // The reader is made on first need, once memory is spent. Its limit is stated_ - done_, so
    // stated 1000 with 300 bytes already given leaves 700; with no stated size it is unlimited.
    if (!reader_) {
        converter::InputFile *file = file_;
        // Only the pointer is captured, so the InputFile must outlive this object.
        reader_.emplace([file](std::span<std::uint8_t> room) { return file->read_some(room); },
                        stated_ != 0 ? stated_ - done_ : std::numeric_limits<std::uint64_t>::max());
    }
    Result<std::span<const std::uint8_t>> piece = reader_->next();
    if (!piece) {
        return in_own_words(piece.failure(), file_->path());
    }
    done_ += piece.value().size();
    // An empty piece is the end, and only then is the file checked against its stated size.
    if (piece.value().empty()) {
        if (converter::Status ended = check_end(); !ended) {
            return ended.failure();
        }
    }
    return piece;
}

// A file of stated size that ends early and states the same size still is a
// pseudo-file (of /sys, say): what it delivered is taken, as from a pipe.
converter::Status InputPieces::check_end() const {
    // An input of unknown size can neither end early nor change size.
    if (stated_ == 0) {
        return converter::success();
    }
    // The size is asked for again now. A file whose query fails, or that is no longer regular,
    // counts as size 0.
    const std::optional<converter::FileInfo> now = file_->info_now();
    const std::uint64_t size_now = now && now->regular ? now->size : 0;
    // Short, with a new size: for example stated 1000, 600 delivered and 600 now reports that it
    // ended after 600 of its 1000 bytes.
    if (done_ < stated_ && size_now != stated_) {
        return in_own_words(Failure{"", FailureKind::input_ended_early, converter::kNoError, done_, stated_},
                            file_->path());
    }
    // Everything delivered but the size moved: stated 1000 and now 1200 reports a change from 1000
    // to 1200 bytes, since done carries size_now here.
    if (done_ == stated_ && size_now != stated_) {
        return in_own_words(Failure{"", FailureKind::input_changed_size, converter::kNoError, size_now,
                                    stated_},
                            file_->path());
    }
    return converter::success();
}

// Each listed kind gets fixed wording built from the path and the Failure's numbers. The result is
// the prefix, the text and one newline, and it keeps kind, code, done and expected.
Failure in_own_words(const Failure &failed, const std::string &path) {
    const auto own = [&failed](const std::string &text) {
        return Failure{std::string(kOwnPrefix) + text + "\n", failed.kind, failed.code, failed.done,
                       failed.expected};
    };
    const std::string quoted = "'" + path + "'";
    switch (failed.kind) {
    case FailureKind::input_is_folder:
        return own("input " + quoted + " is a folder");
    case FailureKind::input_missing:
        return own("cannot open input " + quoted + ": " + converter::reason_of(failed.code));
    case FailureKind::read_failed:
        return own("reading input " + quoted + " failed: " + converter::reason_of(failed.code));
    case FailureKind::too_large_to_pack:
        return own("input " + quoted + " is too large to pack: the limit is " +
                   std::to_string(run_length::kMaxInputSize) + " bytes");
    case FailureKind::does_not_pay:
        return own("packing " + quoted +
                   " does not pay (the packed bytes would not be fewer): use --raw or --auto");
    case FailureKind::input_ended_early:
        return own("reading input " + quoted + " failed: it ended after " + std::to_string(failed.done) +
                   " of its " + std::to_string(failed.expected) + " bytes");
    case FailureKind::input_changed_size:
        return own("reading input " + quoted + " failed: it changed size while it was read, from " +
                   std::to_string(failed.expected) + " to " + std::to_string(failed.done) + " bytes");
    default:
        break;
    }
    // Other kinds keep their own text. An already prefixed or empty message passes unchanged;
    // anything else loses its trailing newlines, has inner newlines turned into spaces and gains
    // the prefix.
    if (failed.message.starts_with(kOwnPrefix) || failed.message.empty()) {
        return failed;
    }
    std::string text = failed.message;
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    std::replace(text.begin(), text.end(), '\n', ' ');
    return own(text);
}

} // namespace embed
