// veldran --keys position and --hold on a pseudo-terminal, with the test
// as the terminal: one that speaks the kitty keyboard protocol (it answers
// the query, then sends the key events of an AZERTY keyboard, releases
// too), and ones that do not.  The port trace shows what was played; the terminal's side shows what
// veldran asked of it and whether it put the terminal back.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/child_process.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/run_program.h"

namespace {

const std::string veldran = VELDRAN_BINARY;
const double limit_seconds = 60;

const std::string query = "\x1b[?u\x1b[c";
const std::string push = "\x1b[>29u";
const std::string pop = "\x1b[<u";
const std::string leave_alternate_screen = "\x1b[?1049l";
const std::string notice = "this terminal does not report key positions";
const std::string push_with_releases = "\x1b[>31u";
const std::string no_releases_notice = "this terminal does not report key releases";

// Divider 428, middle C: the three bytes play_divider writes for it.
const std::string middle_c_played = "out c0 8c\nout c0 1a\nout c0 90\n";

// veldran on the far side of a pseudo-terminal of 80 x 30, so the rows
// below the 80 x 25 display have room for notices.
struct pty_session {
    scratch_directory scratch;
    int terminal = -1;  // the terminal's side
    std::unique_ptr<running_program> program;
    std::string shown;  // every byte veldran wrote to the terminal
    std::string standard_error;

    bool start(const std::vector<std::string>& arguments)
    {
        // The crash case leaves no core file behind.
        struct rlimit no_core = {0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        int program_side = -1;
        if (!open_pseudo_terminal(30, 80, terminal, program_side))
            return false;
        std::vector<std::string> options = {"--audio", "none", "--trace", scratch.file("trace")};
        options.insert(options.end(), arguments.begin(), arguments.end());
        child_setup setup;
        setup.stdin_fd = program_side;
        setup.stdout_fd = program_side;
        setup.environment = {"VELDRAN_KEYS="};
        program = std::make_unique<running_program>(veldran, options, setup);
        close(program_side);
        return program->start_error().empty();
    }

    ~pty_session()
    {
        program.reset();
        if (terminal >= 0)
            close(terminal);
    }

    void read_what_arrived() { read_terminal_output(terminal, shown); }

    bool wait_to_see(const std::string& bytes)
    {
        return wait_to_see_on_terminal(terminal, shown, bytes, limit_seconds);
    }

    void send(const std::string& bytes) { ASSERT_TRUE(type_on_terminal(terminal, bytes)); }

    // The exit status, or 128 + the signal that ended it; -1 if it ran on.
    // Its last words to the terminal give it back, so the terminal is read
    // up to them first: a terminal no one reads would hold veldran up.
    int wait_for_end()
    {
        wait_to_see(leave_alternate_screen);
        program_run run = program->finish(limit_seconds);
        read_what_arrived();
        standard_error = run.standard_error;
        if (!run.ended)
            return -1;
        return run.killed_by_signal ? 128 + run.killed_by_signal : run.exit_status;
    }

    std::string trace() const { return read_file(scratch.file("trace")); }
};

std::string trace_of_codes(const std::string& codes)
{
    scratch_directory scratch;
    run_program(veldran, {"--headless", "--audio", "none", "--trace", scratch.file("trace")},
                codes);
    return read_file(scratch.file("trace"));
}

size_t count_of(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The terminal as it was: the flags veldran pushed popped again before the
// normal screen comes back, which is the last thing veldran writes.
void expect_flags_popped(const std::string& shown, const std::string& pushed_flags = push)
{
    size_t pushed = shown.rfind(pushed_flags);
    size_t popped = shown.rfind(pop);
    size_t left = shown.rfind(leave_alternate_screen);
    ASSERT_NE(pushed, std::string::npos);
    ASSERT_NE(popped, std::string::npos) << "the flags were never popped";
    EXPECT_GT(popped, pushed);
    EXPECT_LT(popped, left);
    EXPECT_EQ(left + leave_alternate_screen.size(), shown.size());
}

// The key events of an AZERTY keyboard: its "q" key sits where a US keyboard
// has "a", its "z" key (here with Shift) where US has "w", its "a" key where
// US has "q".  Each press, then a repeat and a release of the first.
const std::string azerty_presses =
    "\x1b[113::97;;113u"     // "q" key: US "a", middle C
    "\x1b[113::97;1:2;113u"  // held: the typematic repeat plays it again
    "\x1b[113::97;1:3u"      // released: nothing
    "\x1b[122:90:119;2;90u"  // Shift + "z" key: US "W", C sharp
    "\x1b[97::113;;97u";     // "a" key: US "q", no note

// veldran --keys position with the test as a terminal that answers as kitty
// does, until the help screen is up and veldran reads keys by position.
void start_with_kitty_terminal(pty_session& session)
{
    ASSERT_TRUE(session.start({"--keys", "position"}));
    ASSERT_TRUE(session.wait_to_see(query)) << session.shown;
    session.send("\x1b[?0u\x1b[?62;22c");
    // Asked again once the flags are pushed, it reports them all set.
    ASSERT_TRUE(session.wait_to_see(push + query)) << session.shown;
    session.send("\x1b[?29u\x1b[?62;22c");
    ASSERT_TRUE(session.wait_to_see("Octave: +0"));
}

struct way_out {
    const char* name;
    std::string keys;  // sent after the presses
    int signal;        // sent after the keys, if not 0
    int status;
};

void PrintTo(const way_out& out, std::ostream* stream)
{
    *stream << out.name;
}

class kitty_terminal : public testing::TestWithParam<way_out> {};

TEST_P(kitty_terminal, plays_by_position_and_pops_the_flags_on_the_way_out)
{
    const way_out& out = GetParam();
    pty_session session;
    ASSERT_NO_FATAL_FAILURE(start_with_kitty_terminal(session));
    session.send(azerty_presses + out.keys);
    // What the same keys give as character codes, up to the way out.
    std::string played = trace_of_codes("aaWq");
    if (out.signal) {
        // The trace is flushed while veldran waits for a key.
        ASSERT_TRUE(wait_until(limit_seconds, [&] { return session.trace() == played; }))
            << session.trace();
        session.program->send_signal(out.signal);
    } else {
        played = trace_of_codes("aaWq\x1b");
    }
    EXPECT_EQ(session.wait_for_end(), out.status);
    expect_flags_popped(session.shown);
    EXPECT_EQ(count_of(session.shown, push), 1u);
    EXPECT_EQ(session.shown.find(notice), std::string::npos);
    EXPECT_EQ(session.standard_error.find(notice), std::string::npos);
    std::string trace = session.trace();
    EXPECT_NE(trace.find(middle_c_played + middle_c_played), std::string::npos) << trace;
    EXPECT_EQ(trace, played);
}

INSTANTIATE_TEST_SUITE_P(ways_out, kitty_terminal,
                         testing::Values(way_out{"escape", "\x1b[27u", 0, 0},
                                         way_out{"sigterm", "", SIGTERM, 128 + SIGTERM},
                                         way_out{"crash", "", SIGABRT, 128 + SIGABRT}),
                         case_name());

// The state letter of the one child of this test named veldran, from
// /proc (T: stopped), or 0.
char veldran_state()
{
    DIR* processes = opendir("/proc");
    char state = 0;
    for (struct dirent* entry; processes && (entry = readdir(processes));) {
        std::string stat = read_file(std::string("/proc/") + entry->d_name + "/stat");
        size_t name_end = stat.rfind(") ");
        if (stat.find(" (veldran) ") == std::string::npos || name_end == std::string::npos)
            continue;
        char letter = 0;
        int parent = 0;
        if (sscanf(stat.c_str() + name_end + 2, "%c %d", &letter, &parent) == 2 &&
            parent == getpid())
            state = letter;
    }
    if (processes)
        closedir(processes);
    return state;
}

// A stop from outside gives the terminal back, flags popped; brought back,
// veldran pushes them again and plays on by position.
TEST(kitty_terminal_stopped, pops_the_flags_for_the_stop_and_pushes_them_after)
{
    pty_session session;
    ASSERT_NO_FATAL_FAILURE(start_with_kitty_terminal(session));
    session.program->send_signal(SIGTSTP);
    ASSERT_TRUE(session.wait_to_see(pop)) << session.shown;
    ASSERT_TRUE(wait_until(limit_seconds, [] { return veldran_state() == 'T'; }));
    size_t stopped_at = session.shown.size();
    expect_flags_popped(session.shown);
    session.program->send_signal(SIGCONT);
    ASSERT_TRUE(wait_until(limit_seconds, [&] {
        session.read_what_arrived();
        return session.shown.find(push, stopped_at) != std::string::npos;
    })) << session.shown.substr(stopped_at);
    session.send(azerty_presses + "\x1b[27u");
    EXPECT_EQ(session.wait_for_end(), 0);
    expect_flags_popped(session.shown);
    EXPECT_EQ(count_of(session.shown, push), 2u);
    EXPECT_EQ(session.trace(), trace_of_codes("aaWq\x1b"));
}

struct silent_terminal_case {
    const char* name;
    std::string answer;      // to the query
    std::string typed;       // the keys in it: pressed while veldran waited for the answer
    std::string after_push;  // the answer when asked again after a push
};

void PrintTo(const silent_terminal_case& terminal, std::ostream* stream)
{
    *stream << terminal.name;
}

class terminal_without_positions : public testing::TestWithParam<silent_terminal_case> {};

// Says so once, then plays as typed: "q" is no note and "a" is middle C.
TEST_P(terminal_without_positions, says_so_and_plays_as_typed)
{
    pty_session session;
    ASSERT_TRUE(session.start({"--keys", "position"}));
    ASSERT_TRUE(session.wait_to_see(query)) << session.shown;
    session.send(GetParam().answer);
    if (!GetParam().after_push.empty()) {
        ASSERT_TRUE(session.wait_to_see(push + query)) << session.shown;
        session.send(GetParam().after_push);
    }
    ASSERT_TRUE(session.wait_to_see(notice)) << session.shown;
    session.send("qa");
    session.send("\x1b");
    EXPECT_EQ(session.wait_for_end(), 0);
    if (GetParam().after_push.empty()) {
        EXPECT_EQ(session.shown.find(push), std::string::npos);
    } else {
        // Popped at once, not only at the end.
        EXPECT_EQ(session.shown.find(push + query + pop), session.shown.find(push));
        expect_flags_popped(session.shown);
    }
    EXPECT_LE(count_of(session.standard_error, notice), 1u) << session.standard_error;
    EXPECT_EQ(session.trace(), trace_of_codes(GetParam().typed + "qa\x1b"));
}

// An ESC pressed while veldran waited for the answer, with nothing after it,
// is the way out once its deadline has passed, as it is at any other time.
TEST(terminal_asked_for_positions, quits_on_an_escape_pressed_while_asking)
{
    pty_session session;
    ASSERT_TRUE(session.start({"--keys", "position"}));
    ASSERT_TRUE(session.wait_to_see(query)) << session.shown;
    session.send("\x1b[?62;22c\x1b");
    EXPECT_EQ(session.wait_for_end(), 0);
    EXPECT_EQ(session.trace(), trace_of_codes("\x1b"));
}

INSTANTIATE_TEST_SUITE_P(
    answers, terminal_without_positions,
    testing::Values(silent_terminal_case{"device_attributes_only", "\x1b[?62;22c", "", ""},
                    silent_terminal_case{"no_answer_at_all", "", "", ""},
                    silent_terminal_case{"keys_pressed_while_asking", "h\x1b[?62;22cj", "hj", ""},
                    // It knows the protocol, but not the flags that report positions.
                    silent_terminal_case{"flags_not_taken", "\x1b[?0u\x1b[?62c", "",
                                         "\x1b[?1u\x1b[?62c"}),
    case_name());

// --hold: the terminal answers the query, and once veldran pushed the
// flags with release events, reports them set (or not).
void start_holding(pty_session& session, const std::vector<std::string>& options,
                   const std::string& flags_after_push)
{
    std::vector<std::string> arguments = {"--hold"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    ASSERT_TRUE(session.start(arguments));
    ASSERT_TRUE(session.wait_to_see(query)) << session.shown;
    session.send("\x1b[?0u\x1b[?62;22c");
    ASSERT_TRUE(session.wait_to_see(push_with_releases + query)) << session.shown;
    session.send("\x1b[?" + flags_after_push + "u\x1b[?62;22c");
    ASSERT_TRUE(session.wait_to_see("Octave: +0"));
}

struct hold_case {
    const char* name;
    std::vector<std::string> options;
    std::string events;  // after the start: presses, repeats and releases
    std::string played;  // the keys the program gets for them
};

void PrintTo(const hold_case& c, std::ostream* stream)
{
    *stream << c.name;
}

class holding_terminal : public testing::TestWithParam<hold_case> {};

// The release of the key sounding silences it; the release of a key whose
// note another replaced does nothing; the flags are popped at the end.
TEST_P(holding_terminal, silences_a_note_as_its_key_is_let_go)
{
    pty_session session;
    ASSERT_NO_FATAL_FAILURE(start_holding(session, GetParam().options, "31"));
    session.send(GetParam().events + "\x1b[27u");
    EXPECT_EQ(session.wait_for_end(), 0);
    expect_flags_popped(session.shown, push_with_releases);
    EXPECT_EQ(session.shown.find(no_releases_notice), std::string::npos);
    EXPECT_EQ(session.trace(), trace_of_codes(GetParam().played + "\x1b"));
}

INSTANTIATE_TEST_SUITE_P(
    keys, holding_terminal,
    testing::Values(hold_case{"as_typed",
                              {},
                              "\x1b[104;;104u"     // h pressed
                              "\x1b[104;1:2;104u"  // held: repeated
                              "\x1b[104;1:3u"      // let go: SPACE
                              "\x1b[106;;106u"     // j
                              "\x1b[107;;107u"     // k, while j is down
                              "\x1b[106;1:3u"      // j let go: k sounds on
                              "\x1b[122;;122u"     // z
                              "\x1b[122;1:3u"      // z let go: nothing
                              "\x1b[107;1:3u",     // k let go: SPACE
                              "hh jkz "},
                    hold_case{"by_position",
                              {"--keys", "position"},
                              // The "q" key let go after its repeat: SPACE; the "z" key
                              // let go after the "a" key, which plays nothing: SPACE.
                              azerty_presses + "\x1b[122:90:119;1:3u",
                              "aa Wq "}),
    case_name());

// A terminal that knows the protocol but not its release events: the flags
// popped at once, said once, and the notes sound until the next key, as
// without --hold.
TEST(terminal_without_releases, says_so_and_plays_on_without_them)
{
    pty_session session;
    ASSERT_NO_FATAL_FAILURE(start_holding(session, {}, "29"));
    ASSERT_TRUE(session.wait_to_see(no_releases_notice)) << session.shown;
    EXPECT_EQ(session.shown.find(push_with_releases + query + pop),
              session.shown.find(push_with_releases));
    session.send("hj\x1b");
    EXPECT_EQ(session.wait_for_end(), 0);
    EXPECT_EQ(session.trace(), trace_of_codes("hj\x1b"));
    EXPECT_EQ(count_of(session.standard_error, no_releases_notice), 1u) << session.standard_error;
}

// One that does not know the protocol at all: said once, then its plain
// bytes play as ever.
TEST(terminal_without_the_protocol, holds_nothing_and_plays_as_typed)
{
    pty_session session;
    ASSERT_TRUE(session.start({"--hold"}));
    ASSERT_TRUE(session.wait_to_see(query)) << session.shown;
    session.send("\x1b[?62;22c");
    ASSERT_TRUE(session.wait_to_see(no_releases_notice)) << session.shown;
    session.send("hj\x1b");
    EXPECT_EQ(session.wait_for_end(), 0);
    EXPECT_EQ(session.shown.find(push_with_releases), std::string::npos);
    EXPECT_EQ(session.trace(), trace_of_codes("hj\x1b"));
    EXPECT_EQ(count_of(session.standard_error, no_releases_notice), 1u) << session.standard_error;
}

// A stop from outside pops the flags with the releases; brought back,
// veldran pushes them again, and a release still silences its note.
TEST(holding_terminal_stopped, pushes_the_flags_with_releases_again_after_the_stop)
{
    pty_session session;
    ASSERT_NO_FATAL_FAILURE(start_holding(session, {}, "31"));
    session.program->send_signal(SIGTSTP);
    ASSERT_TRUE(session.wait_to_see(pop)) << session.shown;
    ASSERT_TRUE(wait_until(limit_seconds, [] { return veldran_state() == 'T'; }));
    size_t stopped_at = session.shown.size();
    session.program->send_signal(SIGCONT);
    ASSERT_TRUE(wait_until(limit_seconds, [&] {
        session.read_what_arrived();
        return session.shown.find(push_with_releases, stopped_at) != std::string::npos;
    })) << session.shown.substr(stopped_at);
    session.send("\x1b[104;;104u\x1b[104;1:3u\x1b[27u");
    EXPECT_EQ(session.wait_for_end(), 0);
    expect_flags_popped(session.shown, push_with_releases);
    EXPECT_EQ(count_of(session.shown, push_with_releases), 2u);
    EXPECT_EQ(session.trace(), trace_of_codes("h \x1b"));
}

// A MIDI note that replaced the held key's note is no key's: letting the key
// go leaves it sounding.
TEST(holding_terminal_with_midi_in, leaves_a_midi_note_sounding_when_a_key_is_let_go)
{
    pty_session session;
    std::string fifo = session.scratch.file("keyboard");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_NO_FATAL_FAILURE(start_holding(session, {"--midi-in", fifo}, "31"));
    int midi = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(midi, 0);
    auto played = [&](const std::string& codes) {
        std::string expected = trace_of_codes(codes);
        return wait_until(limit_seconds, [&] {
            session.read_what_arrived();
            return session.trace() == expected;
        });
    };
    session.send("\x1b[104;;104u");  // h pressed
    EXPECT_TRUE(played("h"));
    // C5 (MIDI 72) on: at octave 0 the program's K.
    EXPECT_EQ(write(midi, "\x90\x48\x40", 3), 3);
    EXPECT_TRUE(played("hk"));
    session.send("\x1b[104;1:3u\x1b[27u");  // h let go, then ESC
    EXPECT_EQ(session.wait_for_end(), 0);
    close(midi);
    EXPECT_EQ(session.trace(), trace_of_codes("hk\x1b"));
}

}  // namespace
