// The LZ4 packer's search. The offset of a match costs two bytes whatever its
// value, so the longest match at a position holds every match worth taking
// there: each of its lengths from 4 up. A forward pass over the positions
// keeps, for each one, the cheapest parse of the input before it that ends
// with a match there; the literals before a match are priced from every run
// start that can still be the cheapest. A walk back from the end then picks
// the sequences, and a walk forward writes them. The input is searched in
// windows of 256 Ki positions, so that the tables do not grow with it.
#include "lz4_pack.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace lz4 {
namespace {

using Position = std::uint32_t;
using Cost = std::uint32_t;

// No parse reaches there. Costs are counted from a window's start and stay
// far below it, so that adding a run's cost to it cannot wrap around.
constexpr Cost kUnreached = std::numeric_limits<std::int32_t>::max();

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
constexpr std::uint32_t kMaxHashBits = 16;
constexpr std::uint32_t kMaxWindowBits = 16;
constexpr std::uint32_t kTreeLength = 1024;
constexpr std::uint32_t kTreeDepth = 256;
constexpr Position kNoNode = std::numeric_limits<Position>::max();
// How many shorter runs a run's first position looks for.
constexpr std::uint32_t kShorterRuns = 8;
// A match this long is taken whole at once: pricing every length of it
// costs time and cannot save more than a byte or two.
constexpr std::uint32_t kTakenWhole = 4096;
// Run starts kept apart from the last 15 positions.
constexpr std::size_t kRunStartsKept = 32;

// The bytes that follow a token for a length: none below 15, then one more for each 255.
constexpr Cost length_bytes(std::uint32_t length) {
    return length < kTokenFieldMax ? 0 : 1 + (length - kTokenFieldMax) / kLengthByteMax;
}
constexpr Cost literal_cost(std::uint32_t run) { return run + length_bytes(run); }
constexpr Cost match_cost(std::uint32_t length) { return kMatchBaseCost + length_bytes(length - kMinMatch); }

// How many bytes a[0..) and b[0..) have in common, up to limit; a precedes b.
std::uint32_t common_length(const std::uint8_t *a, const std::uint8_t *b, std::uint32_t length,
                            std::uint32_t limit) {
    // Eight bytes at a time; the first that differs is the lowest in memory
    // whichever the byte order.
    while (length + 8 <= limit) {
        std::uint64_t wa = 0;
        std::uint64_t wb = 0;
        std::memcpy(&wa, a + length, 8);
        std::memcpy(&wb, b + length, 8);
        if (const std::uint64_t differ = wa ^ wb; differ != 0) {
            const int bits = std::endian::native == std::endian::little ? std::countr_zero(differ)
                                                                        : std::countl_zero(differ);
            return length + static_cast<std::uint32_t>(bits) / 8;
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
        : data_(input.data()), matches_end_(static_cast<Position>(
                                   input.size() - std::min<std::size_t>(input.size(), kLastLiterals))),
          window_bits_(bits_for(input.size(), kMaxWindowBits)),
          hash_bits_(bits_for(input.size(), kMaxHashBits)), heads_(std::size_t{1} << hash_bits_, kNoNode),
          children_(std::size_t{2} << window_bits_, kNoNode) {}

    // Adds the position, which has at least `limit` bytes after it (at
    // least 4), and returns the longest match found before it, up to
    // kTreeLength bytes unless it is a run's. Positions are added in order.
    Match insert(Position position, std::uint32_t limit);
    // The whole length of a match that reached kTreeLength.
    std::uint32_t extend(Position position, const Match &match, std::uint32_t limit) const {
        return match.length < kTreeLength
                   ? match.length
                   : common_length(data_ + position - match.offset, data_ + position, match.length, limit);
    }

private:
    // The 4 bytes at the position, or, where they are one byte repeated,
    // that byte and how many times it repeats from here. A run's positions
    // would otherwise make long chains in the tree, in the order of their
    // suffixes; only a run of the same length can match more than it.
    std::uint32_t hash(Position position, std::uint32_t run) const {
        const std::uint8_t *p = data_ + position;
        return run >= kMinMatch
                   ? run_hash(p[0], run)
                   : mix(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
    }
    std::uint32_t run_hash(std::uint8_t byte, std::uint32_t run) const {
        return mix((0x5A5A0000U | (static_cast<std::uint32_t>(byte) << 24)) ^ std::min(run, kTreeLength));
    }
    std::uint32_t mix(std::uint32_t word) const { return (word * 2654435761U) >> (32 - hash_bits_); }
    Match shorter_runs(Position position, std::uint32_t run, std::uint32_t limit, Match best) const;
    // How many times the byte at the position repeats from there on, up to
    // where matches end.
    std::uint32_t run_from(Position position) {
        if (position >= run_end_) {
            run_end_ = position + 1;
            while (run_end_ < matches_end_ && data_[run_end_] == data_[position]) {
                ++run_end_;
            }
        }
        return run_end_ - position;
    }
    // Where the two subtrees of a position's node are kept.
    std::size_t node(Position position) const {
        return std::size_t{2} * (position & ((1U << window_bits_) - 1));
    }
    // Enough bits to number every position of the input, and no more than most.
    static std::uint32_t bits_for(std::size_t input_size, std::uint32_t most) {
        std::uint32_t bits = 8;
        while (bits < most && (std::size_t{1} << bits) < input_size) {
            ++bits;
        }
        return bits;
    }

    const std::uint8_t *data_;
    Position matches_end_;
    Position run_end_ = 0;
    std::uint32_t window_bits_;
    std::uint32_t hash_bits_;
    std::vector<Position> heads_;
    // Two per position of the window: the subtrees of lesser and greater suffixes.
    std::vector<Position> children_;
};

Match MatchFinder::insert(Position position, std::uint32_t limit) {
    const std::uint32_t tree_limit = std::min(limit, kTreeLength);
    const std::uint32_t run = run_from(position);
    const std::uint32_t key = hash(position, run);
    Position candidate = heads_[key];
    heads_[key] = position;
    Position *lesser = &children_[node(position)];
    Position *greater = lesser + 1;
    std::uint32_t lesser_length = 0;
    std::uint32_t greater_length = 0;
    Match best;
    if (run > kTreeLength && candidate + 1 == position) {
        // Deep in a long run: the position before matches as far as the tree
        // compares, and its node's subtrees become this one's.
        const Position *pair = &children_[node(candidate)];
        lesser[0] = pair[0];
        lesser[1] = pair[1];
        return {run, 1};
    }
    for (std::uint32_t depth = 0;; ++depth) {
        if (candidate == kNoNode || position - candidate > kMaxOffset || depth == kTreeDepth) {
            *lesser = kNoNode;
            *greater = kNoNode;
            break;
        }
        Position *pair = &children_[node(candidate)];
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
    if (run >= kMinMatch && run > best.length) {
        // Inside a run, the byte before repeats as far as the run goes.
        best = position > 0 && data_[position - 1] == data_[position]
                   ? Match{run, 1}
                   : shorter_runs(position, run, limit, best);
    }
    return best;
}

// At the start of a run, the last positions where a few shorter runs of
// the same byte began: each matches as far as it goes.
Match MatchFinder::shorter_runs(Position position, std::uint32_t run, std::uint32_t limit, Match best) const {
    const std::uint32_t tree_limit = std::min(limit, kTreeLength);
    for (std::uint32_t shorter = run - 1; shorter >= kMinMatch && shorter + kShorterRuns >= run; --shorter) {
        // Other keys may share the tree: down it to a run as long.
        Position source = heads_[run_hash(data_[position], shorter)];
        for (std::uint32_t depth = 0;
             depth < kShorterRuns && source < position && position - source <= kMaxOffset; ++depth) {
            const std::uint32_t length = common_length(data_ + source, data_ + position, 0, tree_limit);
            if (length > best.length) {
                best = {length, position - source};
            }
            if (length >= shorter || length == tree_limit) {
                break;
            }
            const Position *pair = &children_[node(source)];
            source = data_[source + length] < data_[position + length] ? pair[1] : pair[0];
        }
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
    const auto steps = [start](Position older) {
        return static_cast<std::int64_t>((start - older) / kLengthByteMax);
    };
    for (std::size_t i = 0; i < count_; ++i) {
        if (keys_[i] + steps(starts_[i]) + 1 <= new_key) {
            return; // never cheaper than this older start
        }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count_; ++i) {
        if (keys_[i] + steps(starts_[i]) < new_key) {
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

// What the first sequence of a window starts from, and the end of the last.
constexpr Position kLiteralsToTheEnd = std::numeric_limits<Position>::max();

// The search over one window of positions, which starts where `pending`
// literals wait for a match; its tables are indexed from the window's start.
class Window {
public:
    // The matches are read only where a cost was set, so they start uncleared.
    explicit Window(std::size_t capacity)
        : costs_(capacity), lengths_(new std::uint32_t[capacity]), offsets_(new std::uint16_t[capacity]) {}

    void start(Position pending);
    void add_run_start(Position index);
    // The cheapest arrival at the index, literals after the last match.
    Cost arrival(Position index) const;
    // A match that goes on from the last position's, arriving no cheaper,
    // ends nowhere cheaper than that one but where its length takes a byte more.
    void take_match(Position index, const Match &match, Cost start_cost, bool goes_on);
    // Links the cheapest parse that arrives at end at that cost, and calls
    // sequence(literals_from, match_start, length, offset) for each of its
    // sequences in order. Returns where the literals pending at end begin.
    template <typename Sequence>
    Position walk(Position end, Cost cost, Sequence sequence);

private:
    Cost run_cost(Position start, Position end) const {
        return start == 0 ? literal_cost(pending_ + end) - literal_cost(pending_) : literal_cost(end - start);
    }
    Position run_start(Position end, Cost cost) const;

    Position pending_ = 0;
    // The cheapest parse from the window's start to each index that ends with
    // a match there, and that match; once linked, at each sequence's start,
    // the end of its match.
    std::vector<Cost> costs_;
    std::unique_ptr<std::uint32_t[]> lengths_;
    std::unique_ptr<std::uint16_t[]> offsets_;
    RunStarts run_starts_;
};

void Window::start(Position pending) {
    pending_ = pending;
    std::fill(costs_.begin(), costs_.end(), kUnreached);
    costs_[0] = 0;
    run_starts_ = RunStarts();
}

void Window::add_run_start(Position index) {
    // The window's start is priced apart: its run goes on from the last window.
    if (index > kTokenFieldMax && costs_[index - kTokenFieldMax] != kUnreached) {
        run_starts_.add(index - kTokenFieldMax, costs_[index - kTokenFieldMax]);
    }
}

Cost Window::arrival(Position index) const {
    Cost best = std::min(run_cost(0, index), run_starts_.cheapest(index, costs_));
    const Position nearest = index >= kTokenFieldMax ? index - (kTokenFieldMax - 1) : 1;
    for (Position start = nearest; start <= index; ++start) {
        best = std::min(best, costs_[start] + (index - start));
    }
    return best;
}

void Window::take_match(Position index, const Match &match, Cost start_cost, bool goes_on) {
    // The lengths in bands of one cost each: up to 18 in the token, then 255 more for each length byte.
    std::uint32_t shortest = kMinMatch;
    while (shortest <= match.length) {
        if (goes_on) {
            // Only the last length of each band.
            shortest = shortest < kMinMatch + kTokenFieldMax
                           ? kMinMatch + kTokenFieldMax - 1
                           : shortest + (kLengthByteMax - 1 -
                                         (shortest - kMinMatch - kTokenFieldMax) % kLengthByteMax);
            if (shortest > match.length) {
                break;
            }
        }
        const Cost cost = start_cost + match_cost(shortest);
        const std::uint32_t band_end =
            shortest < kMinMatch + kTokenFieldMax
                ? kMinMatch + kTokenFieldMax - 1
                : shortest + (kLengthByteMax - 1 - (shortest - kMinMatch - kTokenFieldMax) % kLengthByteMax);
        const std::uint32_t longest = std::min(band_end, match.length);
        for (std::uint32_t length = shortest; length <= longest; ++length) {
            if (cost < costs_[index + length]) {
                costs_[index + length] = cost;
                lengths_[index + length] = length;
                offsets_[index + length] = static_cast<std::uint16_t>(match.offset);
            }
        }
        shortest = longest + 1;
    }
}

Position Window::run_start(Position end, Cost cost) const {
    for (Position start = end; start > 0; --start) {
        if (costs_[start] != kUnreached && costs_[start] + run_cost(start, end) == cost) {
            return start;
        }
    }
    return 0;
}

template <typename Sequence>
Position Window::walk(Position end, Cost cost, Sequence sequence) {
    Position next = kLiteralsToTheEnd;
    for (;;) {
        const Position start = run_start(end, cost);
        if (start == 0) {
            costs_[0] = next;
            break;
        }
        // start is where a match ends: go on before it.
        const std::uint32_t length = lengths_[start];
        cost = costs_[start] - match_cost(length);
        costs_[start] = next;
        next = start;
        end = start - length;
    }
    Position start = 0;
    for (Position match_end = costs_[0]; match_end != kLiteralsToTheEnd; match_end = costs_[match_end]) {
        sequence(start, match_end - lengths_[match_end], lengths_[match_end], offsets_[match_end]);
        start = match_end;
    }
    return start;
}

// Writes sequences, or only counts them when there is nowhere to write.
class Writer {
public:
    explicit Writer(std::uint8_t *out) : out_(out) {}

    void sequence(std::span<const std::uint8_t> literals, std::uint32_t length, std::uint32_t offset);
    void last(std::span<const std::uint8_t> literals);

private:
    void literals(std::span<const std::uint8_t> literals, std::uint32_t match_field);
    void length_bytes(std::uint32_t length);

    std::uint8_t *out_;
};

void Writer::length_bytes(std::uint32_t length) {
    if (length < kTokenFieldMax) {
        return;
    }
    std::uint32_t rest = length - kTokenFieldMax;
    for (; rest >= kLengthByteMax; rest -= kLengthByteMax) {
        *out_++ = kLengthByteMax;
    }
    *out_++ = static_cast<std::uint8_t>(rest);
}

void Writer::literals(std::span<const std::uint8_t> literals, std::uint32_t match_field) {
    const auto run = static_cast<std::uint32_t>(literals.size());
    *out_++ =
        static_cast<std::uint8_t>(std::min(run, kTokenFieldMax) << 4 | std::min(match_field, kTokenFieldMax));
    length_bytes(run);
    if (!literals.empty()) {
        std::memcpy(out_, literals.data(), literals.size());
    }
    out_ += literals.size();
}

void Writer::sequence(std::span<const std::uint8_t> literals, std::uint32_t length, std::uint32_t offset) {
    if (out_ == nullptr) {
        return;
    }
    this->literals(literals, length - kMinMatch);
    *out_++ = static_cast<std::uint8_t>(offset);
    *out_++ = static_cast<std::uint8_t>(offset >> 8);
    length_bytes(length - kMinMatch);
}

void Writer::last(std::span<const std::uint8_t> literals) {
    if (out_ != nullptr) {
        this->literals(literals, 0);
    }
}

// The input is searched in windows of this many positions, whose tables are
// had once: the parse is cut at the end of each, literals pending, and
// wherever a match of kTakenWhole bytes or more is taken.
constexpr Position kWindowPositions = 1U << 18;

class Packer {
public:
    Packer(std::span<const std::uint8_t> input, std::size_t room, std::uint8_t *block)
        : input_(input), size_(static_cast<Position>(input.size())), room_(room), finder_(input),
          window_(std::min<std::size_t>(input.size(), kWindowPositions) + kTakenWhole + 1), writer_(block) {}

    // The cost of the whole block, or nothing once it passes the room.
    std::optional<std::uint64_t> run();

private:
    bool cut(Position end, Cost cost);
    bool take_whole(Position position, const Match &match);

    std::span<const std::uint8_t> input_;
    Position size_;
    std::size_t room_;
    MatchFinder finder_;
    Window window_;
    Writer writer_;
    // Where the window starts, where the literals pending there began, and
    // the cost of the block before it, those literals included.
    Position base_ = 0;
    Position literals_from_ = 0;
    std::uint64_t cost_before_ = 0;
};

// Takes the cheapest parse of the window up to end, which costs cost.
bool Packer::cut(Position end, Cost cost) {
    cost_before_ += cost;
    if (cost_before_ + 1 > room_) {
        return false;
    }
    const Position pending =
        window_.walk(end - base_, cost,
                     [&](Position from, Position match_start, std::uint32_t length, std::uint32_t offset) {
                         const Position literals_from = from == 0 ? literals_from_ : base_ + from;
                         writer_.sequence(input_.subspan(literals_from, base_ + match_start - literals_from),
                                          length, offset);
                     });
    literals_from_ = pending == 0 ? literals_from_ : base_ + pending;
    base_ = end;
    return true;
}

bool Packer::take_whole(Position position, const Match &match) {
    if (cost_before_ + match_cost(match.length) + 1 > room_) {
        return false;
    }
    writer_.sequence(input_.subspan(literals_from_, position - literals_from_), match.length, match.offset);
    cost_before_ += match_cost(match.length);
    base_ = position + match.length;
    literals_from_ = base_;
    // The positions it covers are searched no more, but others find matches there.
    for (Position covered = position + 1; covered < base_ && size_ - covered >= kLastMatchStart; ++covered) {
        static_cast<void>(finder_.insert(covered, size_ - kLastLiterals - covered));
    }
    return true;
}

std::optional<std::uint64_t> Packer::run() {
    for (;;) {
        const Position limit = base_ + std::min(size_ - base_, kWindowPositions);
        window_.start(base_ - literals_from_);
        Position position = base_;
        Match match;
        // The match taken at the position before, if any.
        Match last_taken;
        Cost last_arrival = kUnreached;
        Position last_position = kNoNode;
        for (; position < limit; ++position) {
            window_.add_run_start(position - base_);
            if (size_ - position < kLastMatchStart) {
                continue;
            }
            match = finder_.insert(position, size_ - kLastLiterals - position);
            if (position == 0 || match.length < kMinMatch) {
                continue;
            }
            match.length = finder_.extend(position, match, size_ - kLastLiterals - position);
            const Cost arrival = window_.arrival(position - base_);
            if (match.length >= kTakenWhole) {
                if (!cut(position, arrival)) {
                    return std::nullopt;
                }
                break;
            }
            const bool goes_on = last_position + 1 == position && last_taken.offset == match.offset &&
                                 last_taken.length == match.length + 1 && arrival >= last_arrival;
            window_.take_match(position - base_, match, arrival, goes_on);
            last_taken = match;
            last_arrival = arrival;
            last_position = position;
        }
        if (position < limit) {
            if (!take_whole(position, match)) {
                return std::nullopt;
            }
            continue;
        }
        window_.add_run_start(limit - base_);
        if (!cut(limit, window_.arrival(limit - base_))) {
            return std::nullopt;
        }
        if (limit == size_) {
            writer_.last(input_.subspan(literals_from_));
            return cost_before_ + 1;
        }
    }
}

void write_header(std::uint8_t *out, std::size_t input_size) {
    const auto header = static_cast<std::uint32_t>(input_size) | 0x80000000U;
    for (std::size_t i = 0; i < kHeaderSize; ++i) {
        out[i] = static_cast<std::uint8_t>(header >> (8 * i));
    }
}

// Packs the input when its array takes at most room bytes, into out unless
// that is null.
PackResult pack(std::span<const std::uint8_t> input, std::size_t room, std::uint8_t *out) {
    if (input.size() > kMaxInputSize) {
        return PackError::too_large;
    }
    if (room <= kHeaderSize) {
        return PackError::does_not_pay;
    }
    try {
        Packer packer(input, room - kHeaderSize, out == nullptr ? nullptr : out + kHeaderSize);
        const std::optional<std::uint64_t> block_cost = packer.run();
        if (!block_cost || kHeaderSize + *block_cost > room) {
            return PackError::does_not_pay;
        }
        if (out != nullptr) {
            write_header(out, input.size());
        }
        return static_cast<std::size_t>(kHeaderSize + *block_cost);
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
