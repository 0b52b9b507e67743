// A single file: read once as its storage asks, its definition (or its
// NAME.bin) streamed aside while the run token is hashed, then the header;
// everything put in place in the order of OutputSet, under the lock on the
// output folder: a run killed at any moment leaves each output whole, and a
// header always belongs to the definition beside it (the run token says so
// at compile time).
#include <string>

#include "embed_file.h"
#include "embed_text.h"
#include "input.h"
#include "outputs.h"
#include "writer.h"

namespace embed {
namespace {

using converter::Result;
using converter::Status;

// The codec as the run token's settings name it: run-length as "packed",
// as before there were others.
const char *codec_name(Codec codec) {
    return codec == Codec::lz4 ? "lz4" : codec == Codec::run_length ? "packed" : "raw";
}

// The hash that ties the files of one run, and its token: of the bytes,
// then of what else the files say.
void take_token(const ContentHash &hash, ArrayFacts &facts) {
    std::string settings = facts.name + '\n' + std::to_string(static_cast<int>(facts.form)) + '\n' +
                           std::to_string(facts.size) + '\n' + codec_name(facts.codec) + '\n' +
                           (facts.unpacked_size ? std::to_string(*facts.unpacked_size) : "-") + '\n' +
                           std::to_string(facts.align) + '\n' + facts.section +
                           (facts.nul_terminated ? "\nnul" : "");
    facts.content_hash = hash.finish(settings);
    facts.token = run_token(facts.content_hash);
}

// The size streamed is the size: a raw input states its length only once read.
void take_size(ArrayFacts &facts, std::uint64_t count) {
    facts.size = count;
    if (facts.unpacked_size && facts.codec == Codec::raw) {
        facts.unpacked_size = facts.size;
    }
}

Status close_with_token(AsideFile &aside, std::size_t token_offset, std::uint32_t token) {
    if (Status patched = aside.write_at(token_offset, token_digits(token)); !patched) {
        return patched;
    }
    return aside.close();
}

// The list or string form's definition, aside; the facts get the size and token.
Status list_or_string_definition(OutputSet &outputs, ArrayFacts &facts, InputPieces &pieces) {
    Result<AsideFile *> aside = outputs.start_definition();
    if (!aside) {
        return aside.failure();
    }
    const DefinitionFrame frame = definition_frame(facts, false);
    ContentHash hash;
    {
        TextBlocks blocks(*aside.value());
        Status written = blocks.append(frame.opening);
        Result<std::uint64_t> count =
            written ? write_values(blocks, facts.form, pieces, hash) : written.failure();
        if (!count) {
            return count.failure();
        }
        take_size(facts, count.value());
        if (written = blocks.append(frame.closing); written) {
            written = blocks.finish();
        }
        if (!written) {
            return written;
        }
    }
    take_token(hash, facts);
    if (facts.size == 0) {
        // No byte came: the array is the one padding byte, in a frame of its own.
        outputs.drop_definition();
        const DefinitionFrame empty = definition_frame(facts, true);
        return outputs.write_definition(empty.opening + empty.closing);
    }
    return close_with_token(*aside.value(), frame.token_offset, facts.token);
}

// The incbin and embed forms: the bytes into NAME.bin, which the definition
// names (incbin by its absolute path, embed as it lies beside it).
Status bin_definition(OutputSet &outputs, ArrayFacts &facts, InputPieces &pieces) {
    Result<AsideFile *> bin = outputs.start_bin();
    if (!bin) {
        return bin.failure();
    }
    ContentHash hash;
    {
        TextBlocks blocks(*bin.value());
        Result<std::uint64_t> count = copy_bytes(blocks, pieces, hash);
        if (!count) {
            return count.failure();
        }
        take_size(facts, count.value());
        if (Status written = blocks.finish(); !written) {
            return written;
        }
    }
    if (Status closed = bin.value()->close(); !closed) {
        return closed;
    }
    take_token(hash, facts);
    if (facts.form == Form::embed) {
        return outputs.write_definition(embed_definition(facts));
    }
    Result<std::string> absolute = absolute_path(outputs.paths().bin);
    if (!absolute) {
        return absolute.failure();
    }
    return outputs.write_definition(embed::incbin_definition(facts, absolute.value()));
}

ArrayFacts facts_of(const Options &options, const Payload &payload) {
    ArrayFacts facts;
    facts.name = options.name;
    facts.form = options.form;
    facts.unpacked_size = payload.unpacked_size;
    facts.codec = payload.codec;
    facts.nul_terminated = options.nul && payload.codec == Codec::raw;
    facts.align = options.align;
    facts.section = options.section;
    return facts;
}

Status write_outputs(const Options &options, OutputSet &outputs) {
    Result<Payload> payload = take_payload(options.input, options.storage, options.nul);
    if (!payload) {
        return payload.failure();
    }
    ArrayFacts facts = facts_of(options, payload.value());
    InputPieces pieces = payload.value().pieces();
    const bool own_file = options.form == Form::incbin || options.form == Form::embed;
    Status defined =
        own_file ? bin_definition(outputs, facts, pieces) : list_or_string_definition(outputs, facts, pieces);
    if (!defined) {
        return defined;
    }
    if (!options.depfile.empty()) {
        const std::optional<std::string> rule =
            make_rule({outputs.paths().header, outputs.paths().definition}, options.input);
        if (Status written = outputs.write_depfile(rule.value_or("")); !written) {
            return written;
        }
    }
    if (Status written = outputs.write_header(header_text(facts)); !written) {
        return written;
    }
    return outputs.settle();
}

} // namespace

Status embed_file(const Options &options) {
    const OutputPaths paths = output_paths(options);
    if (!options.depfile.empty()) {
        if (const std::optional<std::string> path =
                inexpressible_for_make({paths.header, paths.definition, options.input})) {
            return failure("--depfile cannot name '" + *path + "' in a make rule");
        }
    }
    const std::string inputs[] = {options.input};
    if (Status checked = check_outputs(paths, inputs); !checked) {
        return checked;
    }
    Result<OutputSet> outputs = OutputSet::claim(paths, options.output_dir);
    if (!outputs) {
        return outputs.failure();
    }
    return write_outputs(options, outputs.value());
}

} // namespace embed
