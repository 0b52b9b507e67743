/*
 * Drives read_one_key with a scripted console. Events typed before the question stay pending until
 * discard_pending drops them, and ask adds the events typed after it. An empty queue acts as a
 * wait that ends with nothing. Each case checks the byte returned and how many events the key left
 * for what comes next.
 */
#include "windows_console_keys.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace converter {
namespace {

constexpr std::uint16_t kShift = 0x10;
constexpr std::uint16_t kCapsLock = 0x14;
constexpr std::uint16_t kUp = 0x26;
constexpr std::uint16_t kF5 = 0x74;
constexpr std::uint16_t kReturn = 0x0D;
constexpr std::uint16_t kPacket = 0xE7; // a character typed by an input method
constexpr std::uint16_t kKeyY = 'Y';
constexpr std::uint16_t kKeyZ = 'Z';

// Builds a key press; character 0 stands for a key that types nothing.
ConsoleEvent down(std::uint16_t key, char16_t character = 0, bool alt = false) {
    return {true, true, key, character, alt};
}
ConsoleEvent up(std::uint16_t key, char16_t character = 0) { return {true, false, key, character, false}; }
ConsoleEvent mouse() { return {}; }

// A console whose events are scripted: those typed before the question,
// then those typed after it.
class ScriptedConsole final : public ConsoleInput {
public:
    ScriptedConsole(const std::vector<ConsoleEvent> &typed_ahead, std::vector<ConsoleEvent> typed)
        : pending_(typed_ahead.begin(), typed_ahead.end()), typed_(std::move(typed)) {}

    void discard_pending() override {
        pending_.clear();
        // Records whether dropping came before ask, as read_one_key must do it first.
        discarded_before_question_ = !asked_;
    }
    // Ignores wait_ms: an empty queue answers both the endless wait and the short trailing ones.
    std::optional<ConsoleEvent> next(int /*wait_ms*/) override {
        if (pending_.empty()) {
            return std::nullopt; // a wait that ends without an event
        }
        const ConsoleEvent event = pending_.front();
        pending_.pop_front();
        return event;
    }
    // Stands for the question being shown: the events typed after it become pending only now.
    void ask() {
        asked_ = true;
        pending_.insert(pending_.end(), typed_.begin(), typed_.end());
    }

    std::size_t left() const { return pending_.size(); }
    bool discarded_before_question() const { return discarded_before_question_; }

private:
    std::deque<ConsoleEvent> pending_;
    std::vector<ConsoleEvent> typed_;
    bool asked_ = false;
    bool discarded_before_question_ = false;
};

struct KeyCase {
    const char *name;
    std::vector<ConsoleEvent> typed;
    int byte;
    // Events after the key that belong to whatever comes next.
    std::size_t left;
};

class OneKey : public testing::TestWithParam<KeyCase> {};

// In ShiftY the Shift press is a modifier and is skipped, Y answers, and its release ends the key,
// leaving the Shift release (left 1). In EmojiPressedAsTwoHalves the high half D83D gives 0xF0,
// and reading goes on through the low half DE00 and both releases. U+00FF gives 0xC0 | (0xFF >> 6)
// = 0xC3.
const KeyCase kKeyCases[] = {
    {"LowerY", {down(kKeyY, 'y'), up(kKeyY, 'y')}, 'y', 0},
    {"ShiftY", {down(kShift), down(kKeyY, 'Y'), up(kKeyY, 'Y'), up(kShift)}, 'Y', 1},
    {"CapsLockY", {down(kCapsLock), up(kCapsLock), down(kKeyY, 'Y'), up(kKeyY, 'Y')}, 'Y', 0},
    // The character decides, not the key's place: Y sits on the Z key of some layouts.
    {"YOnTheZKey", {down(kKeyZ, 'y'), up(kKeyZ, 'y')}, 'y', 0},
    {"ZOnTheYKey", {down(kKeyY, 'z'), up(kKeyY, 'z')}, 'z', 0},
    // The release of the Enter that started the program is no answer.
    {"ReleaseOfAnEarlierKey", {up(kReturn, '\r'), mouse(), down('N', 'n'), up('N', 'n')}, 'n', 0},
    {"Enter", {down(kReturn, '\r'), up(kReturn, '\r')}, '\r', 0},
    {"CtrlC", {down('C', 0x03), up('C', 0x03)}, 0x03, 0},
    {"ArrowUp", {down(kUp), up(kUp)}, 0x1B, 0},
    {"F5", {down(kF5), up(kF5)}, 0x1B, 0},
    {"AltY", {down(kKeyY, 'y', true), up(kKeyY, 'y')}, 0x1B, 0},
    {"AltGrTypesACharacter", {down('Q', '@'), up('Q', '@')}, '@', 0},
    {"LatinSmallYWithDiaeresis", {down(0xDE, u'\u00ff'), up(0xDE, u'\u00ff')}, 0xC3, 0},
    {"CjkFromAnInputMethod", {down(kPacket, u'\u65e5'), up(kPacket, u'\u65e5')}, 0xE6, 0},
    {"EmojiPressedAsTwoHalves",
     {down(kPacket, 0xD83D), up(kPacket, 0xD83D), down(kPacket, 0xDE00), up(kPacket, 0xDE00)},
     0xF0,
     0},
    {"EmojiWithBothHalvesDownFirst",
     {down(kPacket, 0xD83D), down(kPacket, 0xDE00), up(kPacket, 0xD83D), up(kPacket, 0xDE00)},
     0xF0,
     0},
    {"HeldDownKeyRepeats", {down(kKeyY, 'y'), down(kKeyY, 'y'), down(kKeyY, 'y'), up(kKeyY, 'y')}, 'y', 0},
    {"NextKeyIsLeftAlone", {down(kKeyY, 'y'), up(kKeyY, 'y'), down('X', 'x'), up('X', 'x')}, 'y', 2},
    // No release comes within the wait: the key still answers.
    {"ReleaseNeverComes", {down('N', 'n')}, 'n', 0},
};

// Names each instance after its case.
INSTANTIATE_TEST_SUITE_P(Keys, OneKey, testing::ValuesIn(kKeyCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Nothing is typed ahead, so every event read comes after ask.
TEST_P(OneKey, MakesOneByteAndConsumesTheRestOfTheKey) {
    ScriptedConsole console({}, GetParam().typed);
    EXPECT_EQ(GetParam().byte, read_one_key(console, [&console] { console.ask(); }));
    EXPECT_EQ(GetParam().left, console.left());
}

// The typed-ahead Y would answer if it were not dropped before the question.
TEST(KeyReading, KeysTypedBeforeTheQuestionAreDropped) {
    ScriptedConsole console({down(kKeyY, 'y'), up(kKeyY, 'y')}, {down('N', 'n'), up('N', 'n')});
    EXPECT_EQ('n', read_one_key(console, [&console] { console.ask(); }));
    EXPECT_TRUE(console.discarded_before_question());
}

// The mouse event is no answer and the Shift press is a modifier. The queue then runs empty, which
// next reports as nothing, so the endless wait ends with a negative result.
TEST(KeyReading, AConsoleThatFailsGivesNoKey) {
    ScriptedConsole console({}, {mouse(), down(kShift)});
    EXPECT_LT(read_one_key(console, [&console] { console.ask(); }), 0);
}

} // namespace
} // namespace converter
