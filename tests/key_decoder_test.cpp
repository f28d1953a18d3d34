// Terminal bytes, as they arrive in reads at given times, to key codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/key_decoder.h"
#include "tests/support/case_name.h"

namespace {

// One read of bytes at a time, or a pause: nothing arrived until that time.
struct step {
    // Selects the decoder call: bytes go to decode_byte, a pause to decode_pause and end_of_input
    // to decode_end.
    enum { bytes, pause, end_of_input } what;
    // A std::string rather than a char pointer because a read may contain a zero byte, as in
    // ctrl_letters_and_ctrl_space, which appends one for Ctrl+Space.
    std::string data;
    // Absolute milliseconds on the case's own clock, not a delay after the previous step.
    // decode_end takes no time, so input_ends leaves it 0.
    uint64_t at_ms;
};

step read_at(uint64_t at_ms, std::string data)
{
    return {step::bytes, std::move(data), at_ms};
}

// Only this step calls decode_pause. A later read_at time alone does not, so a case that wants the
// wait to expire before more bytes has to list a pause between the two reads.
step pause_until(uint64_t at_ms)
{
    return {step::pause, "", at_ms};
}

step input_ends()
{
    return {step::end_of_input, "", 0};
}

// keys is the whole output of the steps in order, not split by step. An empty list means that no
// key may come out, as when the pause after a lone ESC ends at wait - 1.
struct decoder_case {
    const char* name;
    std::vector<step> steps;
    std::vector<uint8_t> keys;
};

// Feeds every step to one decoder, so a sequence can begin in one read and finish in another. No
// end of input is implied after the last step: bytes still held then produce nothing, which lets a
// case show that a key is being held back.
std::vector<uint8_t> decode_steps(const std::vector<step>& steps)
{
    key_decoder decoder = {};
    std::vector<uint8_t> keys;
    // Reused by each call; only the first count entries are valid. One byte can give two keys: in
    // "\x1b[1\r" the final \r ends the broken sequence as none and then adds 0x0D.
    uint8_t out[most_keys_per_byte];
    for (const step& next : steps) {
        if (next.what == step::bytes) {
            // All bytes of one read carry the same time, so no wait can elapse between them.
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
// A key that arrived but has no character code, which differs from no key at all: "\x1b[A" expects
// {none}, not {}.
const uint8_t none = key_without_code;
// Times are written relative to escape_wait_ms so the cases hit the exact boundary: a lone ESC
// comes out at wait, but not at wait - 1. In wait_restarts_with_each_byte the pause ends wait + 5
// after the ESC but only wait - 15 after the ';' at 20, so the sequence is still open and ends as
// one key.
const uint64_t wait = escape_wait_ms;

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of
// decoder_case. A failing case then prints its name instead of its raw bytes.
void PrintTo(const decoder_case& c, std::ostream* out)
{
    *out << c.name;
}

class decoding : public testing::TestWithParam<decoder_case> {};

TEST_P(decoding, yields_the_keys)
{
    EXPECT_EQ(decode_steps(GetParam().steps), GetParam().keys);
}

// A hex escape takes in every hex digit that follows it, so ESC then a is written "\x1b" "a";
// joined, it would be the single escape \x1ba. No split is needed before [ or O.
INSTANTIATE_TEST_SUITE_P(
    keys, decoding,
    testing::Values(
        // Plain bytes are the codes the keyboard service returns.
        decoder_case{"printable_ascii", {read_at(0, "aZ ;~hjkl")},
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
        // Cursor, editing and function keys: one key without a code each.
        decoder_case{"cursor_keys_csi", {read_at(0, "\x1b[A\x1b[B\x1b[C\x1b[D")},
                     {none, none, none, none}},
        decoder_case{"cursor_keys_ss3", {read_at(0, "\x1bOA\x1bOD")}, {none, none}},
        decoder_case{"editing_keys",
                     {read_at(0, "\x1b[2~\x1b[3~\x1b[H\x1b[F\x1b[5~\x1b[6~\x1b[1~\x1b[4~")},
                     {none, none, none, none, none, none, none, none}},
        decoder_case{"function_keys",
                     {read_at(0, "\x1bOP\x1bOS\x1b[15~\x1b[24~\x1b[[A\x1b[[E")},
                     {none, none, none, none, none, none}},
        decoder_case{"modified_keys", {read_at(0, "\x1b[1;5A\x1b[1;2P\x1bO2P\x1b[3;5~\x1b[Z")},
                     {none, none, none, none, none}},
        decoder_case{"many_parameters", {read_at(0, "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13~x")},
                     {none, 'x'}},
        // Alt: ESC as a prefix makes one key without a code.
        decoder_case{"alt_letter_and_alt_backspace", {read_at(0, "\x1b" "a\x1b\x7f")},
                     {none, none}},
        decoder_case{"alt_control_codes", {read_at(0, "\x1b\r\x1b\t\x1b\x01")},
                     {none, none, none}},
        // ESC where no key sends one more byte: the first is the ESC key.
        decoder_case{"escape_escape", {read_at(0, "\x1b\x1b"), pause_until(wait)}, {esc, esc}},
        decoder_case{"escape_escape_in_two_reads",
                     {read_at(0, "\x1b"), read_at(wait - 1, "\x1b"), pause_until(2 * wait)},
                     {esc, esc}},
        decoder_case{"escape_escape_then_letter", {read_at(0, "\x1b\x1b" "a")}, {esc, none}},
        decoder_case{"escape_then_alt_cursor_key", {read_at(0, "\x1b\x1b[A")}, {esc, none}},
        decoder_case{"escape_before_a_stray_continuation", {read_at(0, "\x1b\x80" "a")},
                     {esc, none, 'a'}},
        decoder_case{"escape_before_an_overlong_lead", {read_at(0, "\x1b\xc0\x1b\xff")},
                     {esc, none, esc, none}},
        decoder_case{"alt_bracket_alone", {read_at(0, "\x1b["), pause_until(wait)}, {none}},
        decoder_case{"alt_o_alone", {read_at(0, "\x1bO"), pause_until(wait)}, {none}},
        // Sequences split across reads.
        decoder_case{"split_byte_by_byte", {read_at(0, "\x1b"), read_at(1, "["), read_at(2, "A")},
                     {none}},
        decoder_case{"split_in_the_parameters", {read_at(0, "\x1b[1;"), read_at(20, "5A")},
                     {none}},
        decoder_case{"split_just_inside_the_wait", {read_at(0, "\x1b"), read_at(wait - 1, "OP")},
                     {none}},
        // The wait runs from the latest byte, not the ESC.
        decoder_case{"wait_restarts_with_each_byte",
                     {read_at(0, "\x1b[1"), read_at(20, ";"), pause_until(wait + 5),
                      read_at(wait + 6, "5A")},
                     {none}},
        // Sequences cut short or broken off: never ESC, never lost keys.
        decoder_case{"cut_short_by_the_wait", {read_at(0, "\x1b[1;5"), pause_until(wait)}, {none}},
        decoder_case{"cut_short_by_end_of_input", {read_at(0, "\x1b[1"), input_ends()}, {none}},
        decoder_case{"broken_by_escape", {read_at(0, "\x1b[1\x1b"), pause_until(wait)},
                     {none, esc}},
        decoder_case{"broken_by_enter", {read_at(0, "\x1b[1\r")}, {none, 0x0D}},
        decoder_case{"ss3_broken_by_tab", {read_at(0, "\x1bO\t")}, {none, 0x09}},
        // Characters outside ASCII: one key without a code each.
        decoder_case{"utf8_two_three_four_bytes",
                     {read_at(0, "a\xc3\xa9 \xe2\x82\xac\xf0\x9f\x98\x80z")},
                     {'a', none, ' ', none, none, 'z'}},
        decoder_case{"utf8_split_across_reads", {read_at(0, "\xe2"), read_at(3, "\x82"),
                                                 read_at(6, "\xac")},
                     {none}},
        decoder_case{"alt_with_utf8", {read_at(0, "\x1b\xc3\xa9")}, {none}},
        decoder_case{"bytes_that_start_no_character", {read_at(0, "\x80\xbf\xc0\xc1\xf5\xff")},
                     {none, none, none, none, none, none}},
        decoder_case{"utf8_cut_short_by_ascii", {read_at(0, "\xe2\x82q")}, {none, 'q'}},
        decoder_case{"utf8_cut_short_by_the_wait", {read_at(0, "\xc3"), pause_until(wait)},
                     {none}}),
    case_name());

}  // namespace
