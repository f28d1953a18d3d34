// The keyboard program on a fake machine: keys in, port bytes and screen out.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "player/note_table.h"
#include "tests/support/case_name.h"
#include "tests/support/fake_platform.h"
#include "tests/support/help_screen.h"
#include "tests/support/note_rules.h"

namespace {

// Each silencing write is followed by its pause, the last one included.
const std::vector<bus_event> start_up_bus = {
    {bus::in, 0x61, 0x08},  {bus::out, 0x61, 0x68}, {bus::out, 0xC0, 0x9F}, {bus::pause, 0, 6},
    {bus::out, 0xC0, 0xBF}, {bus::pause, 0, 6},     {bus::out, 0xC0, 0xDF}, {bus::pause, 0, 6},
    {bus::out, 0xC0, 0xFF}, {bus::pause, 0, 6},
};
// The 0xC0 writes in start_up_bus: 0x9F, 0xBF, 0xDF and 0xFF, one volume byte for each channel.
// Its reads, pauses and port 0x61 write do not count here.
const size_t start_up_sound_bytes = 4;

// What the keys alone made the program write to 0xC0. It needs a run that got through start-up
// since the last reset_fake, because the four bytes it steps over must exist.
std::vector<uint8_t> sound_bytes_after_start_up()
{
    std::vector<uint8_t> bytes = sound_bytes();
    return std::vector<uint8_t>(bytes.begin() + start_up_sound_bytes, bytes.end());
}

std::string screen_row(int row)
{
    std::string text;
    for (const display_cell& cell : fake.machine.display.cells[row])
        text += static_cast<char>(cell.character);
    // A row of blanks makes find_last_not_of return npos, and npos + 1 wraps to 0, so the result
    // is an empty string and not an error.
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The divider a note's three bytes set on channel 0, or -1 if they are not
// a channel-0 divider followed by full volume.
int divider_of_note(const std::vector<uint8_t>& bytes, size_t at)
{
    // The length test comes first so that the reads after it stay within the vector. The second
    // byte must have its top two bits clear, as it carries six bits.
    if (at + 3 > bytes.size() || (bytes[at] & 0xF0) != 0x80 || (bytes[at + 1] & 0xC0) != 0 ||
        bytes[at + 2] != 0x90)
        return -1;
    // The first byte holds the low four bits and the second the high six: 0x8E, 0x0F gives 14 + 15
    // * 16 = 254.
    return (bytes[at] & 0x0F) | (bytes[at + 1] & 0x3F) << 4;
}

TEST(start_up, routes_sound_then_silences_all_four_channels_and_leaves_them_silent)
{
    reset_fake("");
    EXPECT_EQ(run_program_on_fake(), -1);
    EXPECT_EQ(fake.bus, start_up_bus);
}

// The chip needs a moment before the volume byte, and none between the two
// divider bytes, which a pause would split into two audible steps.
TEST(start_up, every_note_pauses_before_its_volume_byte_only)
{
    reset_fake("hL");
    run_program_on_fake();
    // Skips by bus events, not by sound bytes, since the pauses are what is being tested here.
    std::vector<bus_event> notes(fake.bus.begin() + static_cast<long>(start_up_bus.size()),
                                 fake.bus.end());
    std::vector<bus_event> expected = {
        {bus::out, 0xC0, 0x8E}, {bus::out, 0xC0, 0x0F}, {bus::pause, 0, 3}, {bus::out, 0xC0, 0x90},
        {bus::out, 0xC0, 0x8E}, {bus::out, 0xC0, 0x0B}, {bus::pause, 0, 3}, {bus::out, 0xC0, 0x90},
    };
    EXPECT_EQ(notes, expected);
}

TEST(start_up, keeps_the_other_bits_of_port_0x61)
{
    reset_fake("");
    // Set between the reset and the run so that the program's first read finds it. 0x9B has bits 5
    // and 6 clear, and 0x9B | 0x60 is 0xFB; a fixed 0x68 would lose the other bits.
    fake.machine.system_control = 0x9B;
    run_program_on_fake();
    ASSERT_GE(fake.bus.size(), 2u);
    EXPECT_EQ(fake.bus[1], (bus_event{bus::out, 0x61, 0xFB}));
}

TEST(start_up, shows_the_help_screen_with_the_cursor_behind_the_indicator)
{
    std::vector<std::string> rows = expected_screen_rows("+0");
    reset_fake("");
    run_program_on_fake();
    for (int row = 0; row < display_rows; ++row)
        EXPECT_EQ(screen_row(row), rows[row]) << "row " << row;
    EXPECT_EQ(fake.machine.display.cursor_row, 8);
    EXPECT_EQ(fake.machine.display.cursor_column, 13);
    for (const auto& row : fake.machine.display.cells)
        for (const display_cell& cell : row)
            ASSERT_EQ(cell.attribute, 7);
}

TEST(note_keys, every_note_key_in_either_case_plays_its_divider_at_full_volume)
{
    for (const note_key& note : note_keys) {
        // Setting bit 0x20 turns an upper-case ASCII letter into its lower-case one, 'H' 0x48 into
        // 'h' 0x68, so this relies on the table holding upper-case keys.
        for (char typed : {note.key, static_cast<char>(note.key | 0x20)}) {
            reset_fake(std::string(1, typed));
            run_program_on_fake();
            std::vector<uint8_t> bytes = sound_bytes_after_start_up();
            ASSERT_EQ(bytes.size(), 3u) << typed;
            EXPECT_EQ(divider_of_note(bytes, 0), note.divider) << typed;
        }
    }
}

TEST(note_keys, lookup_answers_zero_for_everything_else)
{
    for (int code = 0; code < 256; ++code) {
        if (divider_of_key(static_cast<char>(code)) == 0) {
            EXPECT_EQ(find_divider(static_cast<uint8_t>(code)), 0) << code;
        }
    }
}

struct dispatch_case {
    const char* name;
    // A std::string and not a char pointer, so that a case can hold key code 0, which would end a
    // C string.
    std::string keys;
    std::vector<uint8_t> bytes;  // written to 0xC0 after start-up
    int exit_code;               // -1: still running when the keys ran out
};

// googletest finds this through the argument's namespace and prints the name in a failure, in
// place of the struct's raw bytes.
void PrintTo(const dispatch_case& c, std::ostream* out)
{
    *out << c.name;
}

class dispatch : public testing::TestWithParam<dispatch_case> {};

// The exit code tells a run that ended at Escape from one that used up its keys; the sound bytes
// alone cannot, as a space and Escape both write 0x9F.
TEST_P(dispatch, writes_exactly_these_bytes)
{
    const dispatch_case& c = GetParam();
    reset_fake(c.keys);
    EXPECT_EQ(run_program_on_fake(), c.exit_code);
    EXPECT_EQ(sound_bytes_after_start_up(), c.bytes);
}

// The notes can be worked out from their bytes: A an octave down is 8 + 0x35 * 16 = 856, L three
// up is 7 + 1 * 16 = 23, and 15 + 63 * 16 = 1023 is the most ten bits hold. The semicolon matters
// because folding case by clearing bit 0x20 turns its 0x3B into 0x1B, so Escape must be compared
// with the unfolded code.
INSTANTIATE_TEST_SUITE_P(
    keys, dispatch,
    testing::Values(
        dispatch_case{"h_plays_440", "h", {0x8E, 0x0F, 0x90}, -1},
        dispatch_case{"space_silences", " ", {0x9F}, -1},
        dispatch_case{"space_again_silences_again", "  ", {0x9F, 0x9F}, -1},
        dispatch_case{
            "note_after_space_sounds_again", "h h", {0x8E, 0x0F, 0x90, 0x9F, 0x8E, 0x0F, 0x90}, -1},
        dispatch_case{"escape_silences_and_exits_0", "\x1b", {0x9F}, 0},
        dispatch_case{"escape_while_sounding", "h\x1b", {0x8E, 0x0F, 0x90, 0x9F}, 0},
        dispatch_case{"keys_after_escape_are_not_read", "\x1bh", {0x9F}, 0},
        dispatch_case{"semicolon_folds_to_escape_but_is_not_escape", ";", {}, -1},
        dispatch_case{"key_without_character_code", std::string(1, '\0'), {}, -1},
        dispatch_case{"ctrl_letters_do_nothing", "\x01\x08\x0d\x1a\x18", {}, -1},
        dispatch_case{"other_letters_digits_punctuation", "bBqQ019!@[{~\x7f\xff", {}, -1},
        dispatch_case{"octave_keys_write_no_sound", "zZxX", {}, -1},
        dispatch_case{"octave_change_keeps_the_sounding_note", "hzx", {0x8E, 0x0F, 0x90}, -1},
        dispatch_case{"a_at_minus_one", "za", {0x88, 0x35, 0x90}, -1},
        dispatch_case{"l_at_plus_three", "xxxl", {0x87, 0x01, 0x90}, -1},
        dispatch_case{"any_note_at_minus_three_is_1023", "zzzh", {0x8F, 0x3F, 0x90}, -1}),
    case_name());

// The divider the program plays for `key` after moving `shift` octaves.
int played_divider(char key, int shift)
{
    std::string moves(static_cast<size_t>(shift < 0 ? -shift : shift), shift < 0 ? 'z' : 'x');
    reset_fake(moves + key);
    run_program_on_fake();
    // Offset 0 is the note itself although the octave keys come first, since those write no sound
    // bytes. A run that gave no note yields -1.
    return divider_of_note(sound_bytes_after_start_up(), 0);
}

TEST(octaves, every_key_at_every_octave_plays_its_stated_divider)
{
    for (int shift = lowest_octave_shift; shift <= highest_octave_shift; ++shift)
        for (const note_key& note : note_keys)
            EXPECT_EQ(played_divider(note.key, shift), divider_at(note, shift))
                << note.key << " at octave " << shift;
}

// What the octave keys do, whatever the table says: every divider within
// 14..1023; each octave up halves it, rounding down, except from the 1023
// the lowest octaves are held at; every key held there at -3, and at -2 the
// nine whose divider is 256 or more; d (L) at +3 the highest note, 23.
TEST(octaves, the_dividers_keep_to_the_octave_rules)
{
    // The keys whose divider times four passes 1023: G is 285, so 1140 is held at 1023, while H is
    // 254 and still fits with 1016.
    const std::string held_at_minus_2 = "ASDFGWETY";
    int highest_divider = 1023;
    for (const note_key& note : note_keys) {
        int played[highest_octave_shift - lowest_octave_shift + 1];
        for (int shift = lowest_octave_shift; shift <= highest_octave_shift; ++shift) {
            int divider = played_divider(note.key, shift);
            played[shift - lowest_octave_shift] = divider;
            EXPECT_GE(divider, 14) << note.key << " at octave " << shift;
            EXPECT_LE(divider, 1023) << note.key << " at octave " << shift;
        }
        // Stops one octave short because it looks at the next one up. From octave 0 upwards L runs
        // 190, 95, 47, 23, rounding down twice.
        for (int shift = lowest_octave_shift; shift < highest_octave_shift; ++shift) {
            int lower = played[shift - lowest_octave_shift],
                higher = played[shift + 1 - lowest_octave_shift];
            // A held 1023 has lost the real value, so halving says nothing about it: H goes from
            // 1023 to 1016.
            if (lower < 1023) {
                EXPECT_EQ(higher, lower / 2) << note.key << " from octave " << shift << " up";
            }
        }
        EXPECT_EQ(played[0], 1023) << note.key << " at octave -3";
        bool held = held_at_minus_2.find(note.key) != std::string::npos;
        // Comparing two truth values checks both directions: the listed keys sit at 1023 and the
        // rest do not.
        EXPECT_EQ(played[1] == 1023, held) << note.key << " at octave -2";
        highest_divider =
            std::min(highest_divider, played[highest_octave_shift - lowest_octave_shift]);
    }
    EXPECT_EQ(played_divider('L', 3), 23);
    EXPECT_EQ(highest_divider, 23);
}

TEST(octaves, known_dividers_at_the_extremes)
{
    // Some cases press more octave keys than there are octaves: five x before L must still give
    // 190 / 8 = 23, where five real steps would give 5.
    struct known {
        const char* keys;
        int divider;
    } cases[] = {
        {"zzh", 1016}, {"zzl", 760}, {"zzy", 1023}, {"za", 856},     {"xa", 214},
        {"xj", 113},   {"xxxl", 23}, {"xxxj", 28},  {"zzzzl", 1023}, {"xxxxxl", 23},
    };
    for (const known& c : cases) {
        reset_fake(c.keys);
        run_program_on_fake();
        EXPECT_EQ(divider_of_note(sound_bytes_after_start_up(), 0), c.divider) << c.keys;
    }
}

struct indicator_case {
    std::string keys;
    const char* indicator;
};

// "zzzzzx" ends at -2, so presses beyond a limit are dropped and not stored up; otherwise one x
// would still show -3.
TEST(indicator, follows_every_change_and_stops_at_the_limits)
{
    const indicator_case cases[] = {
        {"", "+0"},    {"x", "+1"},       {"XXX", "+3"},    {"xxxxxx", "+3"}, {"z", "-1"},
        {"zZz", "-3"}, {"zzzzzzz", "-3"}, {"zzzzzx", "-2"}, {"xz", "+0"},
    };
    for (const indicator_case& c : cases) {
        reset_fake(c.keys);
        run_program_on_fake();
        EXPECT_EQ(screen_row(8), expected_screen_rows(c.indicator)[8]) << c.keys;
        EXPECT_EQ(fake.machine.display.cursor_row, 8) << c.keys;
        EXPECT_EQ(fake.machine.display.cursor_column, 13) << c.keys;
    }
}

TEST(indicator, is_not_redrawn_past_the_limits)
{
    for (const char* keys : {"xxx", "zzz"}) {
        reset_fake(keys);
        run_program_on_fake();
        uint32_t at_limit = fake.machine.display.generation;
        // The additions run left to right from a std::string, so two characters are appended;
        // keys[0] + keys[0] on its own would be a number. Both runs begin with a reset, which
        // makes their generations comparable.
        reset_fake(std::string(keys) + keys[0] + keys[0]);
        run_program_on_fake();
        EXPECT_EQ(fake.machine.display.generation, at_limit) << keys;
    }
}

TEST(channels, only_channel_zero_is_written_after_start_up)
{
    std::string keys;
    for (int code = 1; code < 256; ++code)
        if (code != 0x1B)
            keys += static_cast<char>(code);
    // The octave keys X, Z, x, z within keys cancel out, so the first two passes end at +0 again.
    // Four z then reach -3, and seven x are more than the six steps up to +3.
    reset_fake(keys + keys + "zzzz" + keys + "xxxxxxx" + keys);
    run_program_on_fake();
    for (uint8_t byte : sound_bytes_after_start_up())
        if (byte & 0x80) {
            // Bits 5 and 6 of a byte with its top bit set name the channel, so 0xBF would give
            // 0x20. The cast to int makes the stream print a number, not a character.
            EXPECT_EQ(byte & 0x60, 0) << std::hex << int(byte);
        }
}

}  // namespace
