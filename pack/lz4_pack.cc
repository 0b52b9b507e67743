// The LZ4 packer's search. The offset of a match costs two bytes whatever its
// value, so the longest match at a position holds every match worth taking
// there: each of its lengths from 4 up. A forward pass over the positions
// keeps, for each one, the cheapest parse of the input before it that ends
// with a match there; the literals before a match are priced from every run
// start that can still be the cheapest. A walk back from the end then picks
// the sequences, and a walk forward writes them.
#include "lz4_pack.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace lz4 {
namespace {

using Position = std::uint32_t;
using Cost = std::uint32_t;

constexpr Cost kUnreached = std::numeric_limits<Cost>::max();

constexpr std::uint32_t kMinMatch = 4;
// The end of a block: the last 5 bytes are literals, and the last match
// starts at least 12 bytes before the end.
constexpr std::uint32_t kLastLiterals = 5;
constexpr std::uint32_t kLastMatchStart = 12;
constexpr std::uint32_t kMaxOffset = 65535;
// A length field of 15 in the token continues in bytes of up to 255 each.
constexpr std::uint32_t kTokenFieldMax = 15;
constexpr std::uint32_t kLengthByteMax = 255;
// A token and the two bytes of an offset.
constexpr Cost kMatchBaseCost = 3;

// The match finder: a binary tree of the positions of the last 64 KiB for
// each hash of 4 bytes, compared up to kTreeLength bytes and kTreeDepth nodes.
// A small input has smaller tables, which cost less to clear.
constexpr std::uint32_t kMaxHashBits = 17;
constexpr std::uint32_t kMaxWindowBits = 16;
constexpr std::uint32_t kTreeLength = 512;
constexpr std::uint32_t kTreeDepth = 1000;
constexpr Position kNoNode = std::numeric_limits<Position>::max();
// A match this long is taken whole at once: pricing every length of it
// costs time and cannot save more than a byte or two.
constexpr std::uint32_t kTakenWhole = 2048;
// Run starts kept apart from the last 15 positions.
constexpr std::size_t kRunStartsKept = 32;

// The bytes after a token's length field of `field` (15 or more).
constexpr Cost length_bytes(std::uint32_t length) {
    return length < kTokenFieldMax ? 0 : 1 + (length - kTokenFieldMax) / kLengthByteMax;
}
constexpr Cost literal_cost(std::uint32_t run) { return run + length_bytes(run); }
constexpr Cost match_cost(std::uint32_t length) { return kMatchBaseCost + length_bytes(length - kMinMatch); }

// How many bytes a[0..) and b[0..) have in common, up to limit; a precedes b.
std::uint32_t common_length(const std::uint8_t *a, const std::uint8_t *b, std::uint32_t length,
                            std::uint32_t limit) {
    // Eight bytes at a time while they agree; equality is the same in either byte order.
    while (length + 8 <= limit) {
        std::uint64_t wa = 0;
        std::uint64_t wb = 0;
        std::memcpy(&wa, a + length, 8);
        std::memcpy(&wb, b + length, 8);
        if (wa != wb) {
            break;
        }
        length += 8;
    }
    while (length < limit && a[length] == b[length]) {
        ++length;
    }
    return length;
}

struct Match {
    std::uint32_t length = 0;
    std::uint32_t offset = 0;
};

class MatchFinder {
public:
    explicit MatchFinder(std::span<const std::uint8_t> input)
        : data_(input.data()), window_bits_(bits_for(input.size(), kMaxWindowBits)),
          hash_bits_(bits_for(input.size(), kMaxHashBits)), heads_(std::size_t{1} << hash_bits_, kNoNode),
          children_(std::size_t{2} << window_bits_, kNoNode) {}

    // Adds the position, which has at least `limit` bytes after it (at
    // least 4), and returns the longest match found before it.
    Match insert(Position position, std::uint32_t limit);

private:
    std::uint32_t hash(Position position) const {
        const std::uint8_t *p = data_ + position;
        const std::uint32_t word =
            p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
        return (word * 2654435761U) >> (32 - hash_bits_);
    }
    Position *node(Position position) { return &children_[2 * (position & ((1U << window_bits_) - 1))]; }
    // Enough bits to number every position of the input, and no more than most.
    static std::uint32_t bits_for(std::size_t input_size, std::uint32_t most) {
        std::uint32_t bits = 8;
        while (bits < most && (std::size_t{1} << bits) < input_size) {
            ++bits;
        }
        return bits;
    }

    const std::uint8_t *data_;
    std::uint32_t window_bits_;
    std::uint32_t hash_bits_;
    std::vector<Position> heads_;
    // Two per position of the window: the subtrees of lesser and greater suffixes.
    std::vector<Position> children_;
};

Match MatchFinder::insert(Position position, std::uint32_t limit) {
    const std::uint32_t tree_limit = std::min(limit, kTreeLength);
    Position candidate = heads_[hash(position)];
    heads_[hash(position)] = position;
    Position *lesser = node(position);
    Position *greater = lesser + 1;
    std::uint32_t lesser_length = 0;
    std::uint32_t greater_length = 0;
    Match best;
    for (std::uint32_t depth = 0;; ++depth) {
        if (candidate == kNoNode || position - candidate > kMaxOffset || depth == kTreeDepth) {
            *lesser = kNoNode;
            *greater = kNoNode;
            break;
        }
        Position *pair = node(candidate);
        const std::uint32_t length = common_length(data_ + candidate, data_ + position,
                                                   std::min(lesser_length, greater_length), tree_limit);
        if (length > best.length) {
            best = {length, position - candidate};
            if (length == tree_limit) {
                // The candidate's subtrees become the new node's.
                *lesser = pair[0];
                *greater = pair[1];
                break;
            }
        }
        if (data_[candidate + length] < data_[position + length]) {
            *lesser = candidate;
            lesser = &pair[1];
            candidate = *lesser;
            lesser_length = length;
        } else {
            *greater = candidate;
            greater = &pair[0];
            candidate = *greater;
            greater_length = length;
        }
    }
    if (best.length == kTreeLength) {
        best.length = common_length(data_ + position - best.offset, data_ + position, best.length, limit);
    }
    return best;
}

// The run starts more than 14 positions back that may still give the
// cheapest literals: a later start makes an earlier one useless once its
// cost is no lower by what the earlier one's longer run adds.
class RunStarts {
public:
    void add(Position start, Cost cost);
    // The cheapest arrival at position through a run from one of them.
    Cost cheapest(Position position, const std::vector<Cost> &costs) const;

private:
    static std::int64_t key(Position start, Cost cost) { return static_cast<std::int64_t>(cost) - start; }

    std::array<Position, kRunStartsKept> starts_{};
    std::array<std::int64_t, kRunStartsKept> keys_{};
    std::size_t count_ = 0;
};

void RunStarts::add(Position start, Cost cost) {
    const std::int64_t new_key = key(start, cost);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count_; ++i) {
        const std::int64_t steps = (start - starts_[i]) / kLengthByteMax;
        if (keys_[i] + steps + 1 <= new_key) {
            return; // never cheaper than this older start
        }
        if (keys_[i] + steps < new_key) {
            starts_[kept] = starts_[i];
            keys_[kept] = keys_[i];
            ++kept;
        }
    }
    count_ = kept;
    if (count_ == kRunStartsKept) {
        std::copy(starts_.begin() + 1, starts_.end(), starts_.begin());
        std::copy(keys_.begin() + 1, keys_.end(), keys_.begin());
        --count_;
    }
    starts_[count_] = start;
    keys_[count_] = new_key;
    ++count_;
}

Cost RunStarts::cheapest(Position position, const std::vector<Cost> &costs) const {
    Cost best = kUnreached;
    for (std::size_t i = 0; i < count_; ++i) {
        best = std::min(best, costs[starts_[i]] + literal_cost(position - starts_[i]));
    }
    return best;
}

// The search's tables, one entry for each position of the input and its end.
class Parse {
public:
    explicit Parse(std::span<const std::uint8_t> input);
    // The cost of the whole block.
    Cost run();
    // Links the cheapest parse's sequences forward, then writes them.
    void link(Cost block_cost);
    void write(std::uint8_t *out) const;

private:
    Cost arrival(Position position) const;
    void take_match(Position start, const Match &match, Cost start_cost);
    Position run_start(Position end, Cost cost) const;

    std::span<const std::uint8_t> input_;
    Position size_;
    // The cheapest parse of the bytes before each position that ends with a
    // match there (position 0: the empty one), and that match; once linked,
    // at each sequence's start, the end of its match.
    std::vector<Cost> costs_;
    std::vector<std::uint32_t> lengths_;
    std::vector<std::uint16_t> offsets_;
    RunStarts run_starts_;
};

// What the first sequence starts from, and the end of the last.
constexpr Position kLiteralsToTheEnd = std::numeric_limits<Position>::max();

Parse::Parse(std::span<const std::uint8_t> input)
    : input_(input), size_(static_cast<Position>(input.size())), costs_(input.size() + 1, kUnreached),
      lengths_(input.size() + 1), offsets_(input.size() + 1) {
    costs_[0] = 0;
}

Cost Parse::arrival(Position position) const {
    Cost best = run_starts_.cheapest(position, costs_);
    const Position nearest = position >= kTokenFieldMax - 1 ? position - (kTokenFieldMax - 1) : 0;
    for (Position start = nearest; start <= position; ++start) {
        if (costs_[start] != kUnreached) {
            best = std::min(best, costs_[start] + (position - start));
        }
    }
    return best;
}

void Parse::take_match(Position start, const Match &match, Cost start_cost) {
    // The lengths in bands of one cost each: up to 18 in the token, then 255 more for each length byte.
    std::uint32_t shortest = match.length >= kTakenWhole ? match.length : kMinMatch;
    while (shortest <= match.length) {
        const Cost cost = start_cost + match_cost(shortest);
        const std::uint32_t band_end =
            shortest < kMinMatch + kTokenFieldMax
                ? kMinMatch + kTokenFieldMax - 1
                : shortest + (kLengthByteMax - 1 - (shortest - kMinMatch - kTokenFieldMax) % kLengthByteMax);
        const std::uint32_t longest = std::min(band_end, match.length);
        for (std::uint32_t length = shortest; length <= longest; ++length) {
            if (cost < costs_[start + length]) {
                costs_[start + length] = cost;
                lengths_[start + length] = length;
                offsets_[start + length] = static_cast<std::uint16_t>(match.offset);
            }
        }
        shortest = longest + 1;
    }
}

Cost Parse::run() {
    MatchFinder finder(input_);
    Position taken_until = 0;
    for (Position position = 0; position <= size_; ++position) {
        if (position >= kTokenFieldMax && costs_[position - kTokenFieldMax] != kUnreached) {
            run_starts_.add(position - kTokenFieldMax, costs_[position - kTokenFieldMax]);
        }
        if (size_ - position < kLastMatchStart) {
            continue;
        }
        const Match match = finder.insert(position, size_ - kLastLiterals - position);
        if (position == 0 || position < taken_until || match.length < kMinMatch) {
            continue;
        }
        take_match(position, match, arrival(position));
        if (match.length >= kTakenWhole) {
            taken_until = position + match.length;
        }
    }
    return arrival(size_) + 1;
}

Position Parse::run_start(Position end, Cost cost) const {
    for (Position start = end;; --start) {
        if (costs_[start] != kUnreached && costs_[start] + literal_cost(end - start) == cost) {
            return start;
        }
    }
}

void Parse::link(Cost block_cost) {
    Position end = size_;
    Cost cost = block_cost - 1;
    Position next = kLiteralsToTheEnd;
    for (;;) {
        const Position start = run_start(end, cost);
        if (start == 0) {
            costs_[0] = next;
            return;
        }
        // start is where a match ends: go on before it.
        const std::uint32_t length = lengths_[start];
        cost = costs_[start] - match_cost(length);
        costs_[start] = next;
        next = start;
        end = start - length;
    }
}

std::uint8_t *write_length(std::uint8_t *out, std::uint32_t length) {
    if (length < kTokenFieldMax) {
        return out;
    }
    std::uint32_t rest = length - kTokenFieldMax;
    for (; rest >= kLengthByteMax; rest -= kLengthByteMax) {
        *out++ = kLengthByteMax;
    }
    *out++ = static_cast<std::uint8_t>(rest);
    return out;
}

std::uint8_t *write_literals(std::uint8_t *out, std::span<const std::uint8_t> literals,
                             std::uint32_t match_field) {
    const auto run = static_cast<std::uint32_t>(literals.size());
    *out++ =
        static_cast<std::uint8_t>(std::min(run, kTokenFieldMax) << 4 | std::min(match_field, kTokenFieldMax));
    out = write_length(out, run);
    if (!literals.empty()) {
        std::memcpy(out, literals.data(), literals.size());
    }
    return out + literals.size();
}

void Parse::write(std::uint8_t *out) const {
    Position start = 0;
    for (Position end = costs_[0]; end != kLiteralsToTheEnd; start = end, end = costs_[end]) {
        const std::uint32_t length = lengths_[end];
        const std::uint32_t offset = offsets_[end];
        out = write_literals(out, input_.subspan(start, end - length - start), length - kMinMatch);
        *out++ = static_cast<std::uint8_t>(offset);
        *out++ = static_cast<std::uint8_t>(offset >> 8);
        out = write_length(out, length - kMinMatch);
    }
    write_literals(out, input_.subspan(start), 0);
}

void write_header(std::uint8_t *out, std::size_t input_size) {
    const auto header = static_cast<std::uint32_t>(input_size) | 0x80000000U;
    for (std::size_t i = 0; i < kHeaderSize; ++i) {
        out[i] = static_cast<std::uint8_t>(header >> (8 * i));
    }
}

// The tables of a Parse, counted before any is had.
bool parse_fits(std::size_t input_size) {
    constexpr std::size_t kBytesPerPosition = sizeof(Cost) + sizeof(std::uint32_t) + sizeof(std::uint16_t);
    return input_size < std::numeric_limits<std::size_t>::max() / kBytesPerPosition;
}

// Packs the input when its array takes at most room bytes, into out unless
// that is null.
PackResult pack(std::span<const std::uint8_t> input, std::size_t room, std::uint8_t *out) {
    if (input.size() > kMaxInputSize) {
        return PackError::too_large;
    }
    if (!parse_fits(input.size())) {
        return PackError::out_of_memory;
    }
    try {
        Parse parse(input);
        const Cost block_cost = parse.run();
        const std::size_t size = kHeaderSize + block_cost;
        if (size > room) {
            return PackError::does_not_pay;
        }
        if (out != nullptr) {
            parse.link(block_cost);
            write_header(out, input.size());
            parse.write(out + kHeaderSize);
        }
        return size;
    } catch (const std::bad_alloc &) {
        return PackError::out_of_memory;
    }
}

// The largest array that pays: one byte less than the input.
std::size_t paying_room(std::size_t input_size) { return input_size > 0 ? input_size - 1 : 0; }

} // namespace

PackResult lz4_pack(std::span<const std::uint8_t> input, std::span<std::uint8_t> output, Payoff payoff) {
    const std::size_t room =
        payoff == Payoff::required ? std::min(output.size(), paying_room(input.size())) : output.size();
    return pack(input, room, output.data());
}

PackResult lz4_packed_size(std::span<const std::uint8_t> input) {
    return pack(input, paying_room(input.size()), nullptr);
}

} // namespace lz4
