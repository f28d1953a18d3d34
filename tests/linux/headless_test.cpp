// veldran --headless end to end: keystrokes on standard input, the port
// trace and the screen in files, the exit status.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/help_screen.h"
#include "tests/support/note_rules.h"
#include "tests/support/run_program.h"

namespace {

// Runs the built program as a child process and compares what it leaves behind with text worked
// out here. Scripted key cases go through play(), which collects exit status, trace and screen
// from one run; the command line tests mostly call run_program themselves, and the signal test
// keeps a live child it can interrupt. Short scripts have their traces written out by hand, while
// predicted_trace recomputes the trace for random streams too long to write down. The tests share
// only constants, so they can run in any order.
const std::string veldran = VELDRAN_BINARY;

// Expected at the head of the trace even when no key arrives. The value written to 61 is the one
// just read with 0x60 added (08 becomes 68), so the bits already set there survive.
const std::string start_up_trace =
    "in 61 08\nout 61 68\nout c0 9f\nout c0 bf\nout c0 df\nout c0 ff\n";

// The --screen file while the indicator shows this octave.
std::string screen_file_with(const std::string& indicator)
{
    std::string text;
    for (const std::string& row : expected_screen_rows(indicator))
        text += row + "\n";
    // The cursor line is the same in every case: keys may change the indicator but must not move
    // the cursor.
    return text + "cursor 8 13\n";
}

struct played {
    program_run run;
    std::string trace;
    std::string screen;
};

played play(const std::string& keys)
{
    // Both files are read into strings before this object goes out of scope, so the result does
    // not depend on the directory.
    scratch_directory scratch;
    played result;
    result.run = run_program(veldran,
                             {"--headless", "--audio", "none", "--trace", scratch.file("trace"),
                              "--screen", scratch.file("screen")},
                             keys);
    result.trace = read_file(scratch.file("trace"));
    result.screen = read_file(scratch.file("screen"));
    return result;
}

struct script_case {
    const char* name;
    // A std::string rather than a char pointer, because a script may contain NUL bytes.
    std::string keys;
    std::string trace_after_start_up;
    const char* indicator;
    int exit_status;
};

void PrintTo(const script_case& c, std::ostream* out)
{
    *out << c.name;
}

class key_script : public testing::TestWithParam<script_case> {};

TEST_P(key_script, gives_exactly_this_trace_screen_and_status)
{
    const script_case& c = GetParam();
    played result = play(c.keys);
    EXPECT_EQ(result.run.exit_status, c.exit_status) << result.run.standard_error;
    EXPECT_EQ(result.trace, start_up_trace + c.trace_after_start_up);
    EXPECT_EQ(result.screen, screen_file_with(c.indicator));
}

const char* const indicator_zero = "+0";

// In a note the first byte carries the divider's low four bits and the second its upper six: h
// gives 8e 0f, so 0xfe or 254. Five z's stop at -3, where A gives 8f 3f, all ten bits set. The
// length 7 keeps the NUL inside the ignored keys and also takes the literal's closing one. When
// input ends without ESC there is no final 9f and the status is 3, yet trace and screen are still
// complete.
INSTANTIATE_TEST_SUITE_P(
    headless, key_script,
    testing::Values(script_case{"escape_at_once", "\x1b", "out c0 9f\n", indicator_zero, 0},
                    script_case{"a_note_then_escape", "h\x1b",
                                "out c0 8e\nout c0 0f\nout c0 90\nout c0 9f\n", indicator_zero, 0},
                    script_case{"space_and_ignored_keys", std::string("; \x00\x01q1", 7) + "\x1b",
                                "out c0 9f\nout c0 9f\n", indicator_zero, 0},
                    script_case{"octave_up_then_note", "XxJ\x1b",
                                "out c0 88\nout c0 03\nout c0 90\nout c0 9f\n", "+2", 0},
                    script_case{"down_past_the_limit", "zzzzzA\x1b",
                                "out c0 8f\nout c0 3f\nout c0 90\nout c0 9f\n", "-3", 0},
                    script_case{"input_ends_before_escape", "hz",
                                "out c0 8e\nout c0 0f\nout c0 90\n", "-1", 3},
                    script_case{"no_input_at_all", "", "", indicator_zero, 3}),
    case_name());

TEST(headless, end_of_input_is_one_line_on_standard_error)
{
    played result = play("h");
    EXPECT_EQ(result.run.exit_status, 3);
    EXPECT_EQ(result.run.standard_error, "veldran: input ended before ESC\n");
}

TEST(headless, escape_ends_quietly)
{
    played result = play("asdf\x1b");
    EXPECT_EQ(result.run.exit_status, 0);
    EXPECT_EQ(result.run.standard_error, "");
    EXPECT_EQ(result.run.standard_output, "");
}

struct command_line_case {
    std::vector<std::string> arguments;
    const char* names;  // what the one error line must mention
};

TEST(command_line, bad_ones_get_one_line_and_status_2_before_anything_starts)
{
    scratch_directory scratch;
    std::string never = scratch.file("never-written");
    // In the last case the screen path can be written and only the trace path cannot, so the error
    // has to name the trace file.
    const command_line_case cases[] = {
        {{"--headless", "--bogus"}, "--bogus"},
        {{"--headless", "--trace"}, "--trace"},
        {{"--headless", "--audio", "loud"}, "loud"},
        {{"--headless", "--rate", "1"}, "--rate"},
        {{"--headless", "extra"}, "extra"},
        {{"--headless", "--keys", "qwerty"}, "qwerty"},
        {{"--headless", "--screen", never, "--trace", scratch.file("no/such/dir/trace")},
         "no/such/dir/trace"},
    };
    for (const command_line_case& c : cases) {
        program_run run = run_program(veldran, c.arguments, "h\x1b");
        EXPECT_EQ(run.exit_status, 2) << c.names;
        EXPECT_NE(run.standard_error.find(c.names), std::string::npos) << run.standard_error;
        // The first newline must be the last character, which means exactly one line. Empty output
        // would slip through, since both sides would then be npos; the check for the name above
        // rules that out.
        EXPECT_EQ(run.standard_error.find('\n'), run.standard_error.size() - 1)
            << run.standard_error;
        EXPECT_EQ(run.standard_output, "");
    }
}

TEST(command_line, help_and_version_go_to_standard_output)
{
    program_run help = run_program(veldran, {"--help"}, "");
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_NE(help.standard_output.find("--headless"), std::string::npos);
    program_run version = run_program(veldran, {"--version"}, "");
    EXPECT_EQ(version.exit_status, 0);
    // Searching backwards from position 0 can match only at the very start, so this tests a
    // prefix.
    EXPECT_EQ(version.standard_output.rfind("veldran ", 0), 0u);
}

// Headless bytes are key codes already: no layout table applies to them.
TEST(command_line, keys_leave_headless_bytes_alone)
{
    scratch_directory scratch;
    for (const char* keys : {"azerty", "position"}) {
        program_run run = run_program(
            veldran,
            {"--headless", "--audio", "none", "--keys", keys, "--trace", scratch.file(keys)},
            "qaw\x1b");
        EXPECT_EQ(run.exit_status, 0) << keys;
    }
    // The reference run has no --keys. Here q is ignored while a and w play notes, so a layout
    // that swapped q with a would change the trace.
    std::string typed = play("qaw\x1b").trace;
    EXPECT_EQ(read_file(scratch.file("azerty")), typed);
    EXPECT_EQ(read_file(scratch.file("position")), typed);
}

TEST(command_line, without_headless_and_no_terminal_it_points_at_headless)
{
    program_run run = run_program(veldran, {}, "h\x1b");
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_NE(run.standard_error.find("--headless"), std::string::npos);
}

TEST(signals, termination_while_waiting_still_writes_trace_and_screen)
{
    scratch_directory scratch;
    running_program child(veldran, {"--headless", "--audio", "none", "--trace",
                                    scratch.file("trace"), "--screen", scratch.file("screen")});
    ASSERT_EQ(child.start_error(), "");
    ASSERT_TRUE(child.write_input("xh"));
    // The trace is flushed whenever veldran waits for keys, so once the
    // note shows there, both keys have been handled and veldran is waiting.
    const std::string note = "out c0 8f\nout c0 07\nout c0 90\n";
    // Gives up after 3000 waits of 10 ms, about 30 seconds. Running out is not an error here; the
    // trace comparison after the signal reports it.
    for (int tries = 0; tries < 3000 && read_file(scratch.file("trace")) != start_up_trace + note;
         ++tries)
        usleep(10000);
    child.send_signal(SIGTERM);
    program_run run = child.finish(60);
    ASSERT_TRUE(run.ended);
    // The child must be seen to die of the signal itself, not to exit with a status of its own,
    // although it writes its files first.
    EXPECT_EQ(run.killed_by_signal, SIGTERM);
    // Unlike ESC, termination adds no closing 9f to the trace.
    EXPECT_EQ(read_file(scratch.file("trace")), start_up_trace + note);
    EXPECT_EQ(read_file(scratch.file("screen")), screen_file_with("+1"));
}

// The trace a key stream must give, from the keyboard's rules alone.
std::string predicted_trace(const std::string& keys)
{
    static const char hex[] = "0123456789abcdef";
    auto out = [](std::string& trace, int byte) {
        trace += "out c0 ";
        trace += hex[byte >> 4];
        trace += hex[byte & 15];
        trace += '\n';
    };
    std::string trace = start_up_trace;
    int shift = 0;
    for (char key : keys) {
        // Compared before folding: ';' is 0x3B and folds to 0x1B, so testing the folded byte would
        // end the stream at a semicolon.
        if (key == 0x1B) {
            out(trace, 0x9F);
            break;
        }
        if (key == ' ') {
            out(trace, 0x9F);
            continue;
        }
        // Clearing bit 0x20 makes small letters capital, 'a' 0x61 becoming 'A' 0x41. Space would
        // become 0, which is why it is handled earlier.
        char folded = static_cast<char>(key & 0xDF);
        if (folded == 'Z' || folded == 'X') {
            // The limit applies at each press, so presses beyond it are not remembered: after five
            // z's the shift is -3, and one x brings it to -2.
            shift = std::max(-3, std::min(3, shift + (folded == 'X' ? 1 : -1)));
            continue;
        }
        // Zero means the key plays no note, and such a key leaves nothing in the trace.
        int d = divider_of_key(folded, shift);
        if (d == 0)
            continue;
        // A divider of 254 (0xFE) goes out as 8e, 0f and then 90.
        out(trace, 0x80 | (d & 0x0F));
        out(trace, (d >> 4) & 0x3F);
        out(trace, 0x90);
    }
    return trace;
}

std::string random_keys(size_t count, unsigned seed)
{
    const std::string favourites = "asdfghjklwetyuASDFGHJKLWETYUzxZX ";
    // A fixed seed gives the same keys on every run, so a failure can be repeated.
    std::mt19937 random(seed);
    std::string keys;
    keys.reserve(count + 1);
    while (keys.size() < count) {
        // About half the keys come from the favourites, so notes, octave changes and spaces are
        // frequent; the rest may be any byte value.
        char key = random() % 2 ? favourites[random() % favourites.size()]
                                : static_cast<char>(random() % 256);
        // A chance ESC would end the run early, so it is dropped and another key drawn. The only
        // ESC is the one appended at the end, which makes the result count + 1 bytes long.
        if (key != 0x1B)
            keys += key;
    }
    return keys + "\x1b";
}

TEST(random_keys, a_million_keystrokes_give_the_predicted_trace_without_memory_growth)
{
    scratch_directory scratch;
    // Both runs write to the same trace path, so each trace is read back before the next run
    // starts.
    auto run_keys = [&](const std::string& keys, std::string& trace) {
        program_run run = run_program(
            veldran, {"--headless", "--audio", "none", "--trace", scratch.file("trace")}, keys);
        trace = read_file(scratch.file("trace"));
        return run;
    };
    std::string small_keys = random_keys(10000, 7), large_keys = random_keys(1000000, 11);
    std::string small_trace, large_trace;
    program_run small = run_keys(small_keys, small_trace);
    program_run large = run_keys(large_keys, large_trace);
    ASSERT_EQ(small.exit_status, 0);
    ASSERT_EQ(large.exit_status, 0);
    // Compared with == inside EXPECT_TRUE because EXPECT_EQ would print both strings on failure,
    // and the large trace runs to megabytes.
    EXPECT_TRUE(small_trace == predicted_trace(small_keys));
    EXPECT_TRUE(large_trace == predicted_trace(large_keys));
    // A hundred times the keys may not cost more memory: nothing grows per key.
    EXPECT_LT(large.peak_memory_kb - small.peak_memory_kb, 2048)
        << small.peak_memory_kb << " kB for 10,000 keys, " << large.peak_memory_kb
        << " kB for 1,000,000";
}

}  // namespace
