// veldran on a pseudo-terminal, with the test as the terminal, ended or
// stopped by signals from another process.  Every signal whose default
// action ends a process ends veldran by that signal with the terminal as it
// was; all but the crashes first finish the recordings and write the screen
// file.  Stops and continues leave veldran as the last of them says, and a
// continue takes the terminal's raw modes again whatever the shell did to
// them meanwhile.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/audio_analysis.h"
#include "tests/support/case_name.h"
#include "tests/support/child_process.h"
#include "tests/support/disk_sync_fault.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/system_call_filter.h"

namespace {

const std::string veldran = VELDRAN_BINARY;
// Generous: the sanitizer build on a loaded machine.
const double limit_seconds = 60;

const std::string help_text = "SPACE = silence";
const std::string enter_alternate_screen = "\x1b[?1049h";
const std::string leave_alternate_screen = "\x1b[?1049l";

// 'R' running, 'S' sleeping, 'T' stopped, ...; 0 once it is gone.
char state_of(pid_t pid)
{
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t name_end = stat.rfind(')');
    return name_end == std::string::npos || name_end + 2 >= stat.size() ? 0 : stat[name_end + 2];
}

bool same_modes(const struct termios& a, const struct termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// What veldran needs to read each byte of a key as it comes.
bool raw(const struct termios& modes)
{
    return !(modes.c_lflag & (ICANON | ECHO | ISIG)) && !(modes.c_iflag & (ICRNL | IXON)) &&
           !(modes.c_oflag & OPOST);
}

// veldran --audio none on an 80 x 30 pseudo-terminal in the cooked modes a
// shell leaves, with its recordings and screen file in a directory of its
// own.  The test holds the terminal's program side open too, so its modes
// can still be read once veldran has ended.
struct terminal_session {
    scratch_directory scratch;
    int terminal = -1;      // the terminal's side
    int program_side = -1;  // veldran's
    pid_t pid = -1;
    struct termios modes_before = {};
    std::string shown;  // what veldran wrote to the terminal and the test has not cleared

    bool start(const std::vector<int>& ignored_signals = {})
    {
        child_setup setup;
        setup.ignored_signals = ignored_signals;
        return launch(setup) && wait_to_see(help_text);
    }

    // Without waiting for the help screen.
    bool launch(child_setup setup)
    {
        // The crashes leave no core file behind.
        struct rlimit no_core = {0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        if (!open_pseudo_terminal(30, 80, terminal, program_side) ||
            tcgetattr(program_side, &modes_before) != 0)
            return false;
        setup.stdin_fd = program_side;
        setup.stdout_fd = program_side;
        setup.output_path = scratch.file("stderr");
        setup.environment.insert(setup.environment.end(), {"VELDRAN_KEYS=", "TERM=xterm"});
        std::string error;
        pid = start_child({veldran, "--audio", "none", "--wav", scratch.file("take.wav"), "--vgm",
                           scratch.file("take.vgm"), "--screen", scratch.file("screen"), "--trace",
                           scratch.file("trace")},
                          setup, error);
        return pid > 0;
    }

    ~terminal_session()
    {
        stop_child(pid);
        if (terminal >= 0)
            close(terminal);
        if (program_side >= 0)
            close(program_side);
    }

    void read_what_arrived() { read_terminal_output(terminal, shown); }

    bool wait_to_see(const std::string& bytes)
    {
        return wait_to_see_on_terminal(terminal, shown, bytes, limit_seconds);
    }

    void send(const std::string& bytes) { ASSERT_TRUE(type_on_terminal(terminal, bytes)); }

    struct termios modes() const
    {
        struct termios now = {};
        tcgetattr(program_side, &now);
        return now;
    }

    // The wait status; false if veldran still ran at the limit.  The
    // terminal is read meanwhile: one no one reads would hold veldran up.
    bool wait_for_end(int& status)
    {
        bool ended = wait_until(limit_seconds, [&] {
            read_what_arrived();
            siginfo_t info = {};
            return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                   info.si_pid == pid;
        });
        if (!ended)
            return false;
        wait_for_child(pid, limit_seconds, status);
        pid = -1;
        read_what_arrived();
        return true;
    }

    // Played a note for a key, as the port trace shows: veldran runs and
    // reads its keys.
    // A key that arrives while veldran still answers a stop is dropped with
    // the rest of its unread input as the terminal goes back to the shell,
    // so the key is sent again until one plays.
    bool plays_a_note()
    {
        size_t traced = read_file(scratch.file("trace")).size();
        double give_up = monotonic_seconds() + limit_seconds;
        while (monotonic_seconds() < give_up) {
            send("h");
            if (wait_until(1, [&] {
                    read_what_arrived();
                    return read_file(scratch.file("trace")).size() > traced;
                }))
                return true;
        }
        return false;
    }

    // The terminal as veldran found it: its modes, and the normal screen
    // with the cursor shown, the last thing veldran wrote.
    void expect_given_back()
    {
        EXPECT_TRUE(same_modes(modes(), modes_before)) << "the terminal's modes were not put back";
        size_t left = shown.rfind(leave_alternate_screen);
        ASSERT_NE(left, std::string::npos) << "the normal screen was not put back";
        EXPECT_EQ(left + leave_alternate_screen.size(), shown.size())
            << "veldran wrote after giving the terminal back";
    }

    // ESC, as at any time: status 0, and the terminal given back.
    void expect_escape_to_end_it()
    {
        send("\x1b");
        int status = 0;
        ASSERT_TRUE(wait_for_end(status)) << "veldran still runs after ESC";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
        expect_given_back();
    }

    std::string standard_error() const { return read_file(scratch.file("stderr")); }

    // Ended by `number`; a crash may instead be one a sanitizer reported
    // itself before exiting.
    void expect_ended_by(int status, int number, bool crash) const
    {
        bool reported = crash && WIFEXITED(status) && WEXITSTATUS(status) != 0 &&
                        standard_error().find("Sanitizer") != std::string::npos;
        if (!reported) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number)
                << "wait status " << status << "; " << standard_error();
        }
    }
};

// A signal whose default action ends a process (signal(7): "Term" or
// "Core").  A crash, which veldran cannot finish anything after, only puts
// the terminal back.  SIGTRAP and SIGSYS, sent by the test, are not
// crashes: only when the kernel raises them for what veldran did.
struct fatal_signal {
    std::string name;
    int number;
    bool crash;
};

void PrintTo(const fatal_signal& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<fatal_signal> fatal_signals()
{
    std::vector<fatal_signal> signals = {
        {"SIGHUP", SIGHUP, false},   {"SIGINT", SIGINT, false},   {"SIGQUIT", SIGQUIT, false},
        {"SIGILL", SIGILL, true},    {"SIGTRAP", SIGTRAP, false}, {"SIGABRT", SIGABRT, true},
        {"SIGBUS", SIGBUS, true},    {"SIGFPE", SIGFPE, true},    {"SIGUSR1", SIGUSR1, false},
        {"SIGSEGV", SIGSEGV, true},  {"SIGUSR2", SIGUSR2, false}, {"SIGPIPE", SIGPIPE, false},
        {"SIGALRM", SIGALRM, false}, {"SIGTERM", SIGTERM, false}, {"SIGSTKFLT", SIGSTKFLT, false},
        {"SIGXCPU", SIGXCPU, false}, {"SIGXFSZ", SIGXFSZ, false}, {"SIGVTALRM", SIGVTALRM, false},
        {"SIGPROF", SIGPROF, false}, {"SIGIO", SIGIO, false},     {"SIGPWR", SIGPWR, false},
        {"SIGSYS", SIGSYS, false},
    };
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number)
        signals.push_back({"SIGRTMIN_plus_" + std::to_string(number - SIGRTMIN), number, false});
    return signals;
}

// Whether a process that leaves `number` at its default action dies of it.
// 0: it does; else what it does instead, or why it could not be told.
const char* how_default_action_ends(int number)
{
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        struct rlimit no_core = {0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        signal(number, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        raise(number);
        _exit(0);
    }
    if (pid < 0)
        return "cannot fork";
    int status = 0;
    if (waitpid(pid, &status, WUNTRACED) != pid)
        return "cannot wait";
    if (WIFSTOPPED(status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return "stops";
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == number ? nullptr : "carries on";
}

// The table below leaves none out: every signal the C library lets a
// program catch (not the two between 31 and SIGRTMIN it keeps for itself)
// that the kernel's default makes fatal is in it, and nothing else is.
TEST(fatal_signals, are_every_signal_whose_default_action_ends_a_process)
{
    std::vector<fatal_signal> table = fatal_signals();
    for (int number = 1; number <= SIGRTMAX; ++number) {
        if (number == SIGKILL || number == SIGSTOP || (number > 31 && number < SIGRTMIN))
            continue;
        bool listed = false;
        for (const fatal_signal& entry : table)
            listed = listed || entry.number == number;
        const char* instead = how_default_action_ends(number);
        if (!instead) {
            EXPECT_TRUE(listed) << "signal " << number << " (" << strsignal(number)
                                << ") ends a process but has no case";
        } else {
            EXPECT_FALSE(listed) << "signal " << number << " has a case but " << instead;
        }
    }
}

class ending_signal : public testing::TestWithParam<fatal_signal> {};

TEST_P(ending_signal, ends_veldran_by_it_with_the_terminal_back)
{
    const fatal_signal& c = GetParam();
    terminal_session session;
    ASSERT_TRUE(session.start()) << "veldran drew no help screen: " << session.standard_error();
    session.send("h");
    kill(session.pid, c.number);
    int status = 0;
    ASSERT_TRUE(session.wait_for_end(status)) << "veldran still runs after " << c.name;

    session.expect_ended_by(status, c.number, c.crash);
    session.expect_given_back();

    std::string error;
    wav_audio audio;
    vgm_log log;
    EXPECT_TRUE(read_wav(session.scratch.file("take.wav"), audio, error)) << error;
    EXPECT_TRUE(read_vgm(session.scratch.file("take.vgm"), log, error)) << error;
    if (c.crash)
        return;
    EXPECT_EQ(log.tag.size(), 11u) << "the VGM was not finished: it has no GD3 tag";
    EXPECT_NE(read_file(session.scratch.file("screen")).find("\ncursor "), std::string::npos)
        << "the screen file was not written";
}

INSTANTIATE_TEST_SUITE_P(every, ending_signal, testing::ValuesIn(fatal_signals()), case_name());

// A sandbox that forbids one system call, veldran's first look at the
// terminal's size, by SIGSYS (SECCOMP_RET_TRAP).
void forbid_asking_the_terminal_size()
{
    filter_system_call(__NR_ioctl, 1, argument_match::equals, TIOCGWINSZ, SECCOMP_RET_TRAP);
}

// The kernel's SIGSYS for a forbidden system call is a crash: veldran must
// not carry on past a call that never ran, so nothing is finished after it
// (the screen file stays empty), but the terminal is put back all the same.
TEST(forbidden_system_call, is_a_crash_that_gives_the_terminal_back)
{
    terminal_session session;
    child_setup sandbox;
    sandbox.before_exec = forbid_asking_the_terminal_size;
    ASSERT_TRUE(session.launch(sandbox));
    int status = 0;
    ASSERT_TRUE(session.wait_for_end(status)) << "veldran still runs";
    if (WIFEXITED(status) && WEXITSTATUS(status) == 126)
        GTEST_SKIP() << "this machine does not let a process filter its system calls";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS)
        << "wait status " << status << "; " << session.standard_error();
    ASSERT_TRUE(session.shown.find(enter_alternate_screen) != std::string::npos)
        << "veldran never took the terminal: " << session.shown;
    session.expect_given_back();
    EXPECT_EQ(read_file(session.scratch.file("screen")), "") << "veldran carried on after it";
}

// A disk whose fdatasync takes a minute holds up the thread that syncs,
// never the end: an ending signal still ends veldran at once, with the
// terminal back and every recording valid up to its last write.
TEST(stalled_disk, does_not_hold_up_the_end)
{
    terminal_session session;
    child_setup stalled;
    stalled.environment = disk_sync_fault_environment("stall");
    ASSERT_TRUE(session.launch(stalled) && session.wait_to_see(help_text))
        << "veldran drew no help screen: " << session.standard_error();
    session.send("h");
    sleep_seconds(0.8);  // past the first sync, which is stalled now
    double sent = monotonic_seconds();
    kill(session.pid, SIGTERM);
    int status = 0;
    ASSERT_TRUE(session.wait_for_end(status)) << "veldran still runs after SIGTERM";
    double seconds_to_end = monotonic_seconds() - sent;
    // Not a measure of speed (the stall is a minute): the end did not wait for it.
    EXPECT_LT(seconds_to_end, 10) << "veldran waited for the disk";
    session.expect_ended_by(status, SIGTERM, false);
    session.expect_given_back();
    std::string error;
    wav_audio audio;
    vgm_log log;
    ASSERT_TRUE(read_wav(session.scratch.file("take.wav"), audio, error)) << error;
    ASSERT_TRUE(read_vgm(session.scratch.file("take.vgm"), log, error)) << error;
    EXPECT_GE(static_cast<double>(audio.samples.size()) / audio.rate, 0.8);
    EXPECT_GE(log.total_samples / 44100.0, 0.8);
    EXPECT_EQ(log.tag.size(), 11u) << "the VGM was not finished: it has no GD3 tag";
}

// A crash in the thread that syncs is a crash like any other: the crash
// guard gives the terminal back.
TEST(crash_while_syncing, gives_the_terminal_back)
{
    terminal_session session;
    child_setup crashing;
    crashing.environment = disk_sync_fault_environment("crash_off_main");
    ASSERT_TRUE(session.launch(crashing));
    int status = 0;
    ASSERT_TRUE(session.wait_for_end(status)) << "veldran still runs";
    session.expect_ended_by(status, SIGSEGV, true);
    ASSERT_NE(session.shown.find(enter_alternate_screen), std::string::npos)
        << "veldran never took the terminal: " << session.shown;
    session.expect_given_back();
}

struct pairs_case {
    std::string name;
    double gap_seconds;  // after each signal
};

void PrintTo(const pairs_case& c, std::ostream* out)
{
    *out << c.name;
}

class stops_and_continues : public testing::TestWithParam<pairs_case> {};

// Fifty stops, each with its continue, faster than veldran answers them
// (back to back, the kernel merges them; a millisecond apart, veldran sees
// each): the last was a continue, so veldran plays on, with its terminal.
TEST_P(stops_and_continues, end_with_veldran_running)
{
    terminal_session session;
    ASSERT_TRUE(session.start()) << session.standard_error();
    for (int pair = 0; pair < 50; ++pair) {
        kill(session.pid, SIGTSTP);
        sleep_seconds(GetParam().gap_seconds);
        kill(session.pid, SIGCONT);
        sleep_seconds(GetParam().gap_seconds);
    }
    ASSERT_TRUE(session.plays_a_note())
        << "veldran stayed stopped (state " << state_of(session.pid) << ")";
    EXPECT_TRUE(raw(session.modes())) << "veldran plays without its raw modes";
    session.expect_escape_to_end_it();
}

INSTANTIATE_TEST_SUITE_P(fifty, stops_and_continues,
                         testing::Values(pairs_case{"back_to_back", 0},
                                         pairs_case{"a_millisecond_apart", 0.001}),
                         case_name());

// nohup's convention for stops: a SIGTSTP ignored when veldran started is
// never caught, so it stops nothing.
TEST(job_control, a_stop_ignored_from_the_start_stays_ignored)
{
    terminal_session session;
    ASSERT_TRUE(session.start({SIGTSTP})) << session.standard_error();
    kill(session.pid, SIGTSTP);
    size_t traced = read_file(session.scratch.file("trace")).size();
    session.send("h");
    ASSERT_TRUE(wait_until(limit_seconds, [&] {
        session.read_what_arrived();
        return state_of(session.pid) == 'T' ||
               read_file(session.scratch.file("trace")).size() > traced;
    }));
    EXPECT_NE(state_of(session.pid), 'T') << "veldran stopped on a SIGTSTP it was to ignore";
}

struct stop_case {
    std::string name;
    int signal;
};

void PrintTo(const stop_case& c, std::ostream* out)
{
    *out << c.name;
}

class continued : public testing::TestWithParam<stop_case> {};

// While veldran was stopped the shell set the terminal's modes its own way
// (stty sane, or a program run meanwhile): the continue takes raw mode
// again, and draws the whole screen, which the shell may have written over.
TEST_P(continued, takes_raw_mode_and_the_screen_again)
{
    terminal_session session;
    ASSERT_TRUE(session.start()) << session.standard_error();
    kill(session.pid, GetParam().signal);
    ASSERT_TRUE(wait_until(limit_seconds, [&] {
        session.read_what_arrived();
        return state_of(session.pid) == 'T';
    })) << "veldran did not stop";
    ASSERT_EQ(tcsetattr(session.program_side, TCSANOW, &session.modes_before), 0);
    session.shown.clear();
    kill(session.pid, SIGCONT);
    ASSERT_TRUE(wait_until(limit_seconds, [&] { return raw(session.modes()); }))
        << "veldran was continued without its raw modes";
    EXPECT_TRUE(session.wait_to_see(help_text)) << "the screen was not drawn again";
    ASSERT_TRUE(session.plays_a_note());
    session.expect_escape_to_end_it();
}

INSTANTIATE_TEST_SUITE_P(after, continued,
                         testing::Values(stop_case{"a_stop_it_answered_SIGTSTP", SIGTSTP},
                                         stop_case{"a_stop_it_never_saw_SIGSTOP", SIGSTOP}),
                         case_name());

}  // namespace
