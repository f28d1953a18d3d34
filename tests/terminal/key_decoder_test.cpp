// Terminal bytes, as they arrive in reads at given times, to key codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/key_decoder.h"
#include "tests/support/case_name.h"

namespace {

// One read of bytes at a time, or a pause: nothing arrived until that time.
struct step {
    enum { bytes, pause, end_of_input } what;
    std::string data;
    uint64_t at_ms;
};

step read_at(uint64_t at_ms, std::string data)
{
    return {step::bytes, std::move(data), at_ms};
}

step pause_until(uint64_t at_ms)
{
    return {step::pause, "", at_ms};
}

step input_ends()
{
    return {step::end_of_input, "", 0};
}

struct decoder_case {
    const char* name;
    std::vector<step> steps;
    std::vector<uint8_t> keys;
};

std::vector<uint8_t> decode_steps(const std::vector<step>& steps, bool kitty_keys = false,
                                  kitty_reading reading = {})
{
    key_decoder decoder = {};
    decoder.kitty_keys = kitty_keys;
    decoder.kitty = reading;
    std::vector<uint8_t> keys;
    uint8_t out[most_keys_per_byte];
    for (const step& next : steps) {
        if (next.what == step::bytes) {
            for (char byte : next.data) {
                int count = decode_byte(decoder, static_cast<uint8_t>(byte), next.at_ms, out);
                keys.insert(keys.end(), out, out + count);
            }
        } else if (next.what == step::pause) {
            int count = decode_pause(decoder, next.at_ms, out);
            keys.insert(keys.end(), out, out + count);
        } else {
            int count = decode_end(decoder, out);
            keys.insert(keys.end(), out, out + count);
        }
    }
    return keys;
}

const uint8_t esc = 0x1B;
const uint8_t none = key_without_code;
const uint64_t wait = escape_wait_ms;

void PrintTo(const decoder_case& c, std::ostream* out)
{
    *out << c.name;
}

class decoding : public testing::TestWithParam<decoder_case> {};

TEST_P(decoding, yields_the_keys)
{
    EXPECT_EQ(decode_steps(GetParam().steps), GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(
    keys, decoding,
    testing::Values(
        // Plain bytes are the codes the keyboard service returns.
        decoder_case{"printable_ascii",
                     {read_at(0, "aZ ;~hjkl")},
                     {'a', 'Z', ' ', ';', '~', 'h', 'j', 'k', 'l'}},
        decoder_case{"enter_tab_and_line_feed", {read_at(0, "\r\t\n")}, {0x0D, 0x09, 0x0A}},
        decoder_case{"both_backspaces", {read_at(0, "\x7f\b")}, {0x08, 0x08}},
        decoder_case{"ctrl_letters_and_ctrl_space",
                     {read_at(0, std::string("\x01\x03\x1a\x1c", 4) + std::string(1, '\0'))},
                     {0x01, 0x03, 0x1A, 0x1C, 0x00}},
        // ESC alone, and how long it waits.
        decoder_case{"lone_escape_after_the_wait", {read_at(0, "\x1b"), pause_until(wait)}, {esc}},
        decoder_case{"lone_escape_not_before_the_wait",
                     {read_at(100, "\x1b"), pause_until(100 + wait - 1)},
                     {}},
        decoder_case{"escape_then_key_after_the_wait",
                     {read_at(0, "\x1b"), pause_until(wait), read_at(wait + 1, "[A")},
                     {esc, '[', 'A'}},
        decoder_case{"escape_at_end_of_input", {read_at(0, "\x1b"), input_ends()}, {esc}},
        // In times a person notices: ESC quits within 50 ms, while a key's
        // sequence split across reads 5 ms apart is still one key.
        decoder_case{"lone_escape_within_50_ms", {read_at(1000, "\x1b"), pause_until(1050)}, {esc}},
        decoder_case{"sequence_split_5_ms_apart",
                     {read_at(1000, "\x1b"), pause_until(1005), read_at(1005, "[A")},
                     {none}},
        // Cursor, editing and function keys: one key without a code each.
        decoder_case{
            "cursor_keys_csi", {read_at(0, "\x1b[A\x1b[B\x1b[C\x1b[D")}, {none, none, none, none}},
        decoder_case{"cursor_keys_ss3", {read_at(0, "\x1bOA\x1bOD")}, {none, none}},
        decoder_case{"editing_keys",
                     {read_at(0, "\x1b[2~\x1b[3~\x1b[H\x1b[F\x1b[5~\x1b[6~\x1b[1~\x1b[4~")},
                     {none, none, none, none, none, none, none, none}},
        decoder_case{"function_keys",
                     {read_at(0, "\x1bOP\x1bOS\x1b[15~\x1b[24~\x1b[[A\x1b[[E")},
                     {none, none, none, none, none, none}},
        decoder_case{"modified_keys",
                     {read_at(0, "\x1b[1;5A\x1b[1;2P\x1bO2P\x1b[3;5~\x1b[Z")},
                     {none, none, none, none, none}},
        decoder_case{
            "many_parameters", {read_at(0, "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13~x")}, {none, 'x'}},
        // Alt: ESC as a prefix makes one key without a code.
        decoder_case{"alt_letter_and_alt_backspace",
                     {read_at(0, "\x1b"
                                 "a\x1b\x7f")},
                     {none, none}},
        decoder_case{"alt_control_codes", {read_at(0, "\x1b\r\x1b\t\x1b\x01")}, {none, none, none}},
        // ESC where no key sends one more byte: the first is the ESC key.
        decoder_case{"escape_escape", {read_at(0, "\x1b\x1b"), pause_until(wait)}, {esc, esc}},
        decoder_case{"escape_escape_in_two_reads",
                     {read_at(0, "\x1b"), read_at(wait - 1, "\x1b"), pause_until(2 * wait)},
                     {esc, esc}},
        decoder_case{"escape_escape_then_letter",
                     {read_at(0, "\x1b\x1b"
                                 "a")},
                     {esc, none}},
        decoder_case{"escape_then_alt_cursor_key", {read_at(0, "\x1b\x1b[A")}, {esc, none}},
        decoder_case{"escape_before_a_stray_continuation",
                     {read_at(0, "\x1b\x80"
                                 "a")},
                     {esc, none, 'a'}},
        decoder_case{"escape_before_an_overlong_lead",
                     {read_at(0, "\x1b\xc0\x1b\xff")},
                     {esc, none, esc, none}},
        decoder_case{"alt_bracket_alone", {read_at(0, "\x1b["), pause_until(wait)}, {none}},
        decoder_case{"alt_o_alone", {read_at(0, "\x1bO"), pause_until(wait)}, {none}},
        // Sequences split across reads.
        decoder_case{
            "split_byte_by_byte", {read_at(0, "\x1b"), read_at(1, "["), read_at(2, "A")}, {none}},
        decoder_case{"split_in_the_parameters", {read_at(0, "\x1b[1;"), read_at(20, "5A")}, {none}},
        decoder_case{
            "split_just_inside_the_wait", {read_at(0, "\x1b"), read_at(wait - 1, "OP")}, {none}},
        // The wait runs from the latest byte, not the ESC.
        decoder_case{"wait_restarts_with_each_byte",
                     {read_at(0, "\x1b[1"), read_at(20, ";"), pause_until(wait + 5),
                      read_at(wait + 6, "5A")},
                     {none}},
        // Sequences cut short or broken off: never ESC, never lost keys.
        decoder_case{"cut_short_by_the_wait", {read_at(0, "\x1b[1;5"), pause_until(wait)}, {none}},
        decoder_case{"cut_short_by_end_of_input", {read_at(0, "\x1b[1"), input_ends()}, {none}},
        decoder_case{
            "broken_by_escape", {read_at(0, "\x1b[1\x1b"), pause_until(wait)}, {none, esc}},
        decoder_case{"broken_by_enter", {read_at(0, "\x1b[1\r")}, {none, 0x0D}},
        decoder_case{"ss3_broken_by_tab", {read_at(0, "\x1bO\t")}, {none, 0x09}},
        // Characters outside ASCII: one key without a code each.
        decoder_case{"utf8_two_three_four_bytes",
                     {read_at(0, "a\xc3\xa9 \xe2\x82\xac\xf0\x9f\x98\x80z")},
                     {'a', none, ' ', none, none, 'z'}},
        decoder_case{"utf8_split_across_reads",
                     {read_at(0, "\xe2"), read_at(3, "\x82"), read_at(6, "\xac")},
                     {none}},
        decoder_case{"alt_with_utf8", {read_at(0, "\x1b\xc3\xa9")}, {none}},
        decoder_case{"bytes_that_start_no_character",
                     {read_at(0, "\x80\xbf\xc0\xc1\xf5\xff")},
                     {none, none, none, none, none, none}},
        decoder_case{"utf8_cut_short_by_ascii", {read_at(0, "\xe2\x82q")}, {none, 'q'}},
        decoder_case{"utf8_cut_short_by_the_wait", {read_at(0, "\xc3"), pause_until(wait)}, {none}},
        // A kitty key event from a terminal that was never asked for one.
        decoder_case{"kitty_event_without_the_protocol", {read_at(0, "\x1b[113::97;2u")}, {none}}),
    case_name());

// Key events in the kitty keyboard protocol, as a terminal sends them once
// veldran has pushed its flags.  Most are what an AZERTY keyboard sends: the
// key typing "q" sits where a US keyboard has "a" (base-layout key 97).
class kitty_decoding : public testing::TestWithParam<decoder_case> {};

TEST_P(kitty_decoding, yields_the_us_keys_at_the_positions)
{
    EXPECT_EQ(decode_steps(GetParam().steps, true), GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(
    keys, kitty_decoding,
    testing::Values(
        decoder_case{"us_letter", {read_at(0, "\x1b[97u\x1b[104;;104u")}, {'a', 'h'}},
        decoder_case{"base_layout_key_differs", {read_at(0, "\x1b[113::97;;113u")}, {'a'}},
        decoder_case{"base_layout_key_not_ascii", {read_at(0, "\x1b[233::50;;233u")}, {'2'}},
        decoder_case{
            "qwertz_and_dvorak_keys", {read_at(0, "\x1b[122::121u\x1b[111::115u")}, {'y', 's'}},
        decoder_case{"shift_gives_the_us_shifted_key",
                     {read_at(0, "\x1b[113:81:97;2;81u\x1b[38:49:49;2;49u\x1b[109:77:59;2;77u")},
                     {'A', '!', ':'}},
        decoder_case{"caps_lock_turns_letters_only",
                     {read_at(0, "\x1b[113::97;65;81u\x1b[113:81:97;66;113u\x1b[38::49;65;38u")},
                     {'A', 'a', '1'}},
        decoder_case{"ctrl_gives_control_codes",
                     {read_at(0, "\x1b[113::97;5u\x1b[113:81:97;6u\x1b[122::119;5u"
                                 "\x1b[91;5u\x1b[45;5u\x1b[49;5u\x1b[32;5u")},
                     {0x01, 0x01, 0x17, esc, 0x1F, none, ' '}},
        decoder_case{"alt_super_and_meta_give_no_code",
                     {read_at(0, "\x1b[113::97;3u\x1b[97;9u\x1b[97;33u\x1b[27;3u")},
                     {none, none, none, none}},
        decoder_case{"repeat_is_a_press_and_release_is_nothing",
                     {read_at(0, "\x1b[113::97u\x1b[113::97;1:2u\x1b[113::97;1:2;113u"
                                 "\x1b[113::97;1:3u\x1b[106;1:1u")},
                     {'a', 'a', 'a', 'j'}},
        decoder_case{"escape_at_once", {read_at(0, "\x1b[27u")}, {esc}},
        decoder_case{"escape_released_is_nothing", {read_at(0, "\x1b[27;1:3u")}, {}},
        decoder_case{"space_enter_tab_backspace",
                     {read_at(0, "\x1b[32u\x1b[13u\x1b[9u\x1b[127u\x1b[13;5u\x1b[127;5u"
                                 "\x1b[9;2u\x1b[57414u")},
                     {' ', 0x0D, 0x09, 0x08, 0x0A, 0x7F, none, 0x0D}},
        decoder_case{"modifier_keys_alone_are_nothing",
                     {read_at(0, "\x1b[57441;2u\x1b[57442;5u\x1b[57443;3u\x1b[57358;65u"
                                 "\x1b[57360;129u\x1b[57453u\x1b[57441;2:3u")},
                     {}},
        decoder_case{"text_off_the_main_block",
                     {read_at(0, "\x1b[57400;129;49u\x1b[57400u\x1b[233;;233u\x1b[57413;;43:43u")},
                     {'1', none, none, '+'}},
        decoder_case{"cursor_and_function_keys_keep_their_forms",
                     {read_at(0, "\x1b[A\x1b[1;5A\x1b[15~\x1b[P\x1b[1;2P\x1b[1;1:3A")},
                     {none, none, none, none, none}},
        decoder_case{"plain_bytes_still_decode", {read_at(0, "a\r\x7f")}, {'a', 0x0D, 0x08}},
        decoder_case{"what_is_no_key_event",
                     {read_at(0, "\x1b[?1u\x1b[>1u\x1b[1;2;3;4u\x1b[1:2:3:4u\x1b[9999999u")},
                     {none, none, none, none, none}},
        decoder_case{"split_across_reads",
                     {read_at(0, "\x1b[113:"), read_at(10, ":97;"), read_at(20, "2;81u"),
                      read_at(30, "\x1b"), read_at(31, "[27u")},
                     {'A', esc}},
        decoder_case{"cut_short_by_the_wait_is_never_a_note",
                     {read_at(0, "\x1b[113::97"), pause_until(wait)},
                     {none}}),
    case_name());

// The same events read as typed (--keys typed, qwertz, ... with --hold),
// and with releases reported (--hold): a release is the key's code with
// key_released set, by the same rules as its press, with the modifiers held
// as it is let go.
struct reading_case {
    const char* name;
    kitty_reading reading;
    std::string bytes;
    std::vector<uint8_t> keys;
};

void PrintTo(const reading_case& c, std::ostream* out)
{
    *out << c.name;
}

class kitty_readings : public testing::TestWithParam<reading_case> {};

TEST_P(kitty_readings, yield_the_keys_typed_or_released)
{
    EXPECT_EQ(decode_steps({read_at(0, GetParam().bytes)}, true, GetParam().reading),
              GetParam().keys);
}

const kitty_reading by_position = {false, false};
const kitty_reading as_typed = {true, false};
const kitty_reading releases_by_position = {false, true};
const kitty_reading releases_as_typed = {true, true};
const uint8_t released = key_released;

INSTANTIATE_TEST_SUITE_P(
    keys, kitty_readings,
    testing::Values(
        // AZERTY's "q" key, where US has "a"; its text, and without it.
        reading_case{"as_typed_the_text", as_typed, "[113::97;;113u[113::97u", {'q', 'q'}},
        reading_case{"as_typed_with_shift", as_typed, "[122:90:119;2;90u", {'Z'}},
        // German Shift+7 types "/", where US Shift+7 is "&".
        reading_case{"as_typed_punctuation", as_typed, "[55:47:55;2;47u", {'/'}},
        reading_case{"by_position_punctuation", by_position, "[55:47:55;2;47u", {'&'}},
        reading_case{"as_typed_ctrl_by_the_layout_key", as_typed, "[113::97;5u", {0x11}},
        reading_case{"as_typed_escape_and_space", as_typed, "[27u[32;;32u", {esc, ' '}},
        reading_case{"released_by_position",
                     releases_by_position,
                     "[113::97u[113::97;1:2u[113::97;1:3u",
                     {'a', 'a', released | 'a'}},
        reading_case{"released_as_typed",
                     releases_as_typed,
                     "[113::97;;113u[113::97;1:3u",
                     {'q', released | 'q'}},
        reading_case{
            "released_with_shift_held", releases_by_position, "[104:72;2:3u", {released | 'H'}},
        reading_case{"escape_and_space_released",
                     releases_as_typed,
                     "[27;1:3u[32;1:3u",
                     {released | esc, released | ' '}},
        reading_case{"releases_of_keys_without_a_code_are_nothing",
                     releases_by_position,
                     "[57441;2:3u[1;1:3A[15;1:3~[97;3:3u[57400;1:3u",
                     {}},
        reading_case{"releases_not_asked_for_are_nothing", as_typed, "[104;1:3u", {}}),
    case_name());

// How long the terminal may be waited on: never past the deadline of what
// is held, so that the pause which makes it a key comes in time.
TEST(waiting_for_the_next_byte, stops_at_the_deadline_of_what_is_held)
{
    key_decoder decoder = {};
    uint8_t out[most_keys_per_byte];
    EXPECT_EQ(decoder_wait_ms(decoder, 1000, 250), 250);  // nothing held
    decode_byte(decoder, 0x1B, 1000, out);
    int first = decoder_wait_ms(decoder, 1000, 250);
    EXPECT_GT(first, 0);
    EXPECT_LE(first, 50);
    EXPECT_EQ(decoder_wait_ms(decoder, 1000, 3), 3);  // a shorter timeout stands
    int later = decoder_wait_ms(decoder, 1010, 250);  // what is left of it
    EXPECT_EQ(later, first - 10);
    // Waited that long, the ESC is a key; past its deadline there is no
    // waiting at all.
    EXPECT_EQ(decode_pause(decoder, 1010 + static_cast<uint64_t>(later), out), 1);
    EXPECT_EQ(out[0], 0x1B);
    decode_byte(decoder, 0x1B, 2000, out);
    EXPECT_EQ(decoder_wait_ms(decoder, 2400, 250), 0);
}

struct reply_case {
    std::string arrived;
    bool flags_reported;
    uint32_t flags;
    bool attributes;
    std::string rest;
};

// What a terminal sends back for the query, with keys pressed meanwhile.
TEST(keyboard_query, finds_the_replies_and_keeps_the_keys)
{
    const reply_case cases[] = {
        {"\x1b[?1u\x1b[?62;22c", true, 1, true, ""},
        {"\x1b[?29u\x1b[?1;2c", true, 29, true, ""},
        {"\x1b[?62;c", false, 0, true, ""},
        {"a\x1b[?0ub\x1b[?62;4cc", true, 0, true, "abc"},
        {"\x1b[?31u", true, 31, false, ""},
        {"\x1b[?62", false, 0, false, "\x1b[?62"},
        {"\x1b[A\x1b[?62c", false, 0, true, "\x1b[A"},
        {"\x1b[?1$y\x1b[?62c", false, 0, true, "\x1b[?1$y"},
        {"", false, 0, false, ""},
    };
    for (const reply_case& c : cases) {
        keyboard_query_replies replies = {};
        std::vector<uint8_t> rest(c.arrived.size());
        size_t kept = read_query_replies(reinterpret_cast<const uint8_t*>(c.arrived.data()),
                                         c.arrived.size(), replies, rest.data());
        EXPECT_EQ(replies.flags_reported, c.flags_reported) << c.arrived;
        EXPECT_EQ(replies.flags, c.flags) << c.arrived;
        EXPECT_EQ(replies.attributes_reported, c.attributes) << c.arrived;
        EXPECT_EQ(std::string(rest.begin(), rest.begin() + static_cast<long>(kept)), c.rest)
            << c.arrived;
    }
}

}  // namespace
