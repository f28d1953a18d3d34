// veldran --take: a take from the web page's link replayed through the
// program, headless, as the page's "Play the take" gives it a fresh run: the
// same port writes as the same keys typed, each at the take's time; a bad
// link refused as the page refuses it; with no one at the keys the run ends
// by itself, and a key typed ends the replay.
#include <gtest/gtest.h>

#include <stdint.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/audio_analysis.h"
#include "tests/support/case_name.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/run_program.h"

namespace {

const std::string veldran = VELDRAN_BINARY;
const double limit_seconds = 60;
const uint8_t esc = 0x1B;

const std::string start_up_trace =
    "in 61 08\nout 61 68\nout c0 9f\nout c0 bf\nout c0 df\nout c0 ff\n";
const std::string refused = "veldran: this link holds no take VELDRAN can play\n";

struct key_at {
    uint8_t code;
    uint32_t time_ms;
};

// The fragment the page writes for keys, by the format's description: a
// version byte, then varints of 7 bits, in base64url without padding.
std::string fragment_of(const std::vector<key_at>& keys)
{
    std::vector<uint8_t> bytes = {1};
    auto varint = [&](uint32_t value) {
        for (; value > 0x7F; value >>= 7)
            bytes.push_back(static_cast<uint8_t>((value & 0x7F) | 0x80));
        bytes.push_back(static_cast<uint8_t>(value));
    };
    varint(static_cast<uint32_t>(keys.size()));
    uint32_t before = 0;
    for (const key_at& key : keys) {
        varint(key.time_ms - before);
        bytes.push_back(key.code);
        before = key.time_ms;
    }
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string text;
    uint32_t bits = 0;
    int held = 0;
    for (uint8_t byte : bytes) {
        bits = (bits << 8) | byte;
        for (held += 8; held >= 6; held -= 6)
            text += alphabet[(bits >> (held - 6)) & 0x3F];
    }
    if (held > 0)
        text += alphabet[(bits << (6 - held)) & 0x3F];
    return text;
}

std::string codes_of(const std::vector<key_at>& keys)
{
    std::string codes;
    for (const key_at& key : keys)
        codes += static_cast<char>(key.code);
    return codes;
}

struct replayed {
    program_run run;
    std::string trace;
    vgm_log vgm;
    bool vgm_read = false;
};

// veldran --headless --take link with its trace and VGM; standard input
// holds `typed`, and ends after it.
replayed replay(const std::string& link, const std::string& typed = "")
{
    scratch_directory scratch;
    replayed result;
    result.run = run_program(veldran,
                             {"--headless", "--audio", "none", "--trace", scratch.file("trace"),
                              "--vgm", scratch.file("take.vgm"), "--take", link},
                             typed);
    result.trace = read_file(scratch.file("trace"));
    std::string error;
    result.vgm_read = read_vgm(scratch.file("take.vgm"), result.vgm, error);
    return result;
}

std::string trace_of_typed(const std::string& codes)
{
    scratch_directory scratch;
    run_program(veldran, {"--headless", "--audio", "none", "--trace", scratch.file("trace")},
                codes);
    return read_file(scratch.file("trace"));
}

// Each spelling the page's Share link may reach veldran in.
struct link_case {
    const char* name;
    std::string before;  // what precedes the fragment
};

void PrintTo(const link_case& c, std::ostream* out)
{
    *out << c.name;
}

class take_link : public testing::TestWithParam<link_case> {};

TEST_P(take_link, plays_what_the_same_keys_typed_play)
{
    // Octave keys, a key without a code, an unknown one, and ESC last.
    const std::vector<key_at> keys = {{'h', 0},  {'x', 20},  {'J', 20}, {0x00, 45},
                                      {'q', 60}, {'z', 80},  {'z', 80}, {'a', 90},
                                      {' ', 95}, {'w', 120}, {esc, 140}};
    replayed result = replay(GetParam().before + fragment_of(keys));
    EXPECT_EQ(result.run.exit_status, 0) << result.run.standard_error;
    EXPECT_EQ(result.run.standard_error, "");
    EXPECT_EQ(result.trace, trace_of_typed(codes_of(keys)));
}

INSTANTIATE_TEST_SUITE_P(
    spellings, take_link,
    testing::Values(link_case{"whole_link", "https://veldran.example/play/index.html#"},
                    link_case{"link_with_a_query", "http://localhost:8000/?x=1#"},
                    link_case{"fragment_with_its_mark", "#"}, link_case{"fragment_alone", ""}),
    case_name());

struct bad_link_case {
    const char* name;
    std::string link;
};

void PrintTo(const bad_link_case& c, std::ostream* out)
{
    *out << c.name;
}

class bad_take_link : public testing::TestWithParam<bad_link_case> {};

// The page's sentence, one line, status 2, and no output file made.
TEST_P(bad_take_link, is_refused_as_the_page_refuses_it_and_makes_no_file)
{
    scratch_directory scratch;
    program_run run = run_program(veldran,
                                  {"--headless", "--audio", "none", "--trace",
                                   scratch.file("trace"), "--wav", scratch.file("take.wav"),
                                   "--vgm", scratch.file("take.vgm"), "--take", GetParam().link},
                                  "h\x1b");
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.standard_error, refused);
    EXPECT_EQ(run.standard_output, "");
    for (const char* name : {"trace", "take.wav", "take.vgm"})
        EXPECT_NE(access(scratch.file(name).c_str(), F_OK), 0) << name;
}

INSTANTIATE_TEST_SUITE_P(
    links, bad_take_link,
    testing::Values(bad_link_case{"a_page_without_a_fragment", "https://veldran.example/play/"},
                    bad_link_case{"an_empty_fragment", "https://veldran.example/play/#"},
                    bad_link_case{"a_second_mark", "https://veldran.example/#AQEAaA#AQEAaA"},
                    bad_link_case{"cut_short", "https://veldran.example/#AQIAaA"},
                    bad_link_case{"stray_bits", "AQEAaB"}, bad_link_case{"padded", "AQEAaA=="},
                    bad_link_case{"another_version", "AgEAaA"},
                    bad_link_case{"a_key_after_escape", fragment_of({{esc, 0}, {'h', 5}})},
                    bad_link_case{"longer_than_a_day", fragment_of({{'h', 86400001}})}),
    case_name());

// The writes of each key at the take's time, within a millisecond: the
// VGM, written in the same run, holds the times of the writes the trace
// lists.
TEST(take_replay, writes_each_key_at_its_time)
{
    const std::vector<key_at> keys = {{'h', 0},   {'j', 250},  {'k', 250},  {'z', 400},
                                      {'a', 401}, {' ', 1000}, {'u', 1234}, {esc, 1500}};
    replayed result = replay(fragment_of(keys));
    ASSERT_EQ(result.run.exit_status, 0) << result.run.standard_error;
    ASSERT_EQ(result.trace, trace_of_typed(codes_of(keys)));
    ASSERT_TRUE(result.vgm_read);
    // The VGM's writes: the four silencing ones of the start, then three for
    // each note key and one for SPACE and for ESC; Z writes nothing.
    std::vector<uint32_t> expected_ms = {0, 0, 0, 0};
    for (const key_at& key : keys) {
        int writes = key.code == 'z' ? 0 : key.code == ' ' || key.code == esc ? 1 : 3;
        expected_ms.insert(expected_ms.end(), writes, key.time_ms);
    }
    ASSERT_EQ(result.vgm.writes.size(), expected_ms.size());
    for (size_t index = 4; index < expected_ms.size(); ++index)
        EXPECT_NEAR(static_cast<double>(result.vgm.writes[index].time) * 1000.0 / 44100,
                    expected_ms[index], 1.0)
            << "write " << index;
}

struct unattended_case {
    const char* name;
    bool input_stays_open;
};

void PrintTo(const unattended_case& c, std::ostream* out)
{
    *out << c.name;
}

class unattended_take : public testing::TestWithParam<unattended_case> {};

// A take that does not end at ESC, headless: a second after its last key
// the run ends as ESC would, its last note heard until then, whether
// standard input is silent or has ended.
TEST_P(unattended_take, ends_as_escape_would_a_second_after_its_last_key)
{
    scratch_directory scratch;
    const std::vector<key_at> keys = {{'h', 0}, {'j', 300}};
    running_program program(veldran,
                            {"--headless", "--audio", "none", "--trace", scratch.file("trace"),
                             "--vgm", scratch.file("take.vgm"), "--take", fragment_of(keys)});
    if (!GetParam().input_stays_open)
        program.end_input();
    program_run run = program.finish(limit_seconds);
    EXPECT_EQ(run.exit_status, 0) << run.standard_error;
    EXPECT_EQ(read_file(scratch.file("trace")), trace_of_typed("hj\x1b"));
    vgm_log vgm;
    std::string error;
    ASSERT_TRUE(read_vgm(scratch.file("take.vgm"), vgm, error)) << error;
    ASSERT_FALSE(vgm.writes.empty());
    EXPECT_EQ(vgm.writes.back().value, 0x9F);
    EXPECT_NEAR(static_cast<double>(vgm.writes.back().time) * 1000.0 / 44100, 1300, 1.0);
}

INSTANTIATE_TEST_SUITE_P(standard_input, unattended_take,
                         testing::Values(unattended_case{"silent", true},
                                         unattended_case{"ended", false}),
                         case_name());

// A key typed while the take plays ends the replay: what follows is the
// user's alone, so its input ending before ESC is the end it always is.
TEST(take_replay, ends_at_a_key_typed)
{
    replayed result = replay(fragment_of({{'h', 200}, {'j', 300}, {esc, 400}}), "k");
    EXPECT_EQ(result.run.exit_status, 3) << result.run.standard_error;
    EXPECT_EQ(result.trace, trace_of_typed("k"));
}

// In a terminal the take plays on the screen as typed keys would, and its
// ESC ends veldran as the user's would; the terminal is given back.
TEST(take_in_a_terminal, plays_on_the_screen_and_ends_at_its_escape)
{
    scratch_directory scratch;
    int terminal = -1, program_side = -1;
    ASSERT_TRUE(open_pseudo_terminal(30, 80, terminal, program_side));
    child_setup setup;
    setup.stdin_fd = program_side;
    setup.stdout_fd = program_side;
    setup.environment = {"VELDRAN_KEYS="};
    const std::vector<key_at> keys = {{'x', 0}, {'h', 100}, {esc, 300}};
    running_program program(veldran,
                            {"--audio", "none", "--trace", scratch.file("trace"), "--take",
                             "https://veldran.example/#" + fragment_of(keys)},
                            setup);
    close(program_side);
    std::string shown;
    EXPECT_TRUE(wait_to_see_on_terminal(terminal, shown, "Octave: +1", limit_seconds)) << shown;
    EXPECT_TRUE(wait_to_see_on_terminal(terminal, shown, "\x1b[?1049l", limit_seconds));
    program_run run = program.finish(limit_seconds);
    close(terminal);
    EXPECT_EQ(run.exit_status, 0) << run.standard_error;
    EXPECT_EQ(read_file(scratch.file("trace")), trace_of_typed(codes_of(keys)));
}

}  // namespace
