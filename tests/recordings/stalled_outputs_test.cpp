// veldran writing to outputs that stop taking what it writes: a trace FIFO
// whose reader never reads, and a terminal (a pseudo-terminal) whose other
// end is never read, as over a stalled ssh link.  veldran must play on, end
// promptly on a signal with complete recordings and the terminal's modes
// back, and count a trace reader that stays stalled past the bound as a
// write failure.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/another_user.h"
#include "tests/support/audio_analysis.h"
#include "tests/support/case_name.h"
#include "tests/support/child_process.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/run_program.h"

namespace {

const std::string veldran = VELDRAN_BINARY;

// Signals must end veldran within a second; this leaves room for a loaded
// machine and the sanitizers.
const double prompt_end_seconds = 5;

// Both recordings valid to their end, the log with its tag, each holding at
// least least_seconds.
void expect_recordings(const scratch_directory& scratch, double least_seconds)
{
    std::string error;
    wav_audio audio;
    ASSERT_TRUE(read_wav(scratch.file("take.wav"), audio, error)) << error;
    EXPECT_GE(static_cast<double>(audio.samples.size()) / audio.rate, least_seconds);
    vgm_log log;
    ASSERT_TRUE(read_vgm(scratch.file("take.vgm"), log, error)) << error;
    EXPECT_GE(log.total_samples / 44100.0, least_seconds);
    EXPECT_EQ(log.tag.size(), 11u) << "the VGM has no GD3 tag";
}

// A FIFO with a reader that never reads (the test holds its read end).
struct stalled_fifo {
    explicit stalled_fifo(const std::string& fifo_path) : path(fifo_path)
    {
        if (mkfifo(path.c_str(), 0600) == 0)
            reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    ~stalled_fifo()
    {
        if (reader >= 0)
            close(reader);
    }
    // The FIFO holds about all it can (pages partly filled by small writes
    // hold less): its writer now has to keep the rest.
    bool full() const
    {
        int held = 0;
        return ioctl(reader, FIONREAD, &held) == 0 && held >= fcntl(reader, F_GETPIPE_SZ) / 2;
    }
    std::string path;
    int reader = -1;
};

const std::vector<std::string> recording = {"--wav", "@take.wav", "--vgm", "@take.vgm"};

std::vector<std::string> headless_arguments(const scratch_directory& scratch,
                                            const std::string& trace)
{
    std::vector<std::string> arguments = {"--headless", "--audio", "none", "--trace", trace};
    for (const std::string& argument : recording)
        arguments.push_back(argument[0] == '@' ? scratch.file(argument.substr(1)) : argument);
    return arguments;
}

// Keys for veldran that the test types without ever waiting for longer
// than it says: a veldran that stops reading fails the test rather than
// hanging it.
struct key_pipe {
    key_pipe()
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return;
        setup.stdin_fd = ends[0];
        writer = ends[1];
        fcntl(writer, F_SETFL, fcntl(writer, F_GETFL) | O_NONBLOCK);
    }
    ~key_pipe()
    {
        for (int fd : {setup.stdin_fd, writer})
            if (fd >= 0)
                close(fd);
    }
    // Once veldran has it.
    void started()
    {
        close(setup.stdin_fd);
        setup.stdin_fd = -1;
    }
    bool type(const std::string& keys, double timeout_seconds)
    {
        double give_up = monotonic_seconds() + timeout_seconds;
        size_t done = 0;
        while (done < keys.size()) {
            ssize_t wrote = write(writer, keys.data() + done, keys.size() - done);
            if (wrote > 0) {
                done += static_cast<size_t>(wrote);
                continue;
            }
            double left = give_up - monotonic_seconds();
            if (left <= 0)
                return false;
            struct pollfd writable = {writer, POLLOUT, 0};
            poll(&writable, 1, static_cast<int>(left * 1000) + 1);
        }
        return true;
    }
    child_setup setup;
    int writer = -1;
};

// Each note key is three lines of the trace, 30 bytes.
std::string note_keys(size_t count)
{
    return std::string(count, 'h');
}

// The signal comes while veldran plays, or while it waits at its end (after
// ESC) for the reader to take the rest.
struct stalled_trace_case {
    const char* name;
    bool escape_first;
};

void PrintTo(const stalled_trace_case& c, std::ostream* out)
{
    *out << c.name;
}

class stalled_trace_signal : public testing::TestWithParam<stalled_trace_case> {};

TEST_P(stalled_trace_signal, ends_veldran_at_once_with_complete_recordings)
{
    scratch_directory scratch;
    stalled_fifo fifo(scratch.file("trace"));
    ASSERT_GE(fifo.reader, 0);
    running_program program(veldran, headless_arguments(scratch, fifo.path));
    ASSERT_EQ(program.start_error(), "");
    // Some 600 KB of trace: far more than the FIFO holds, far less than the
    // bound.
    ASSERT_TRUE(program.write_input(note_keys(20000)));
    ASSERT_TRUE(wait_until(60, [&] { return fifo.full(); })) << "veldran wrote no trace";
    // Still playing with the trace stalled: the keys go on to the recordings.
    double stalled_at = monotonic_seconds();
    sleep_seconds(1);
    ASSERT_TRUE(program.write_input("j"));
    if (GetParam().escape_first) {
        ASSERT_TRUE(program.write_input("\x1b"));
        sleep_seconds(0.5);
    }
    double signalled_at = monotonic_seconds();
    program.send_signal(SIGTERM);
    program_run run = program.finish(30);
    double took = monotonic_seconds() - signalled_at;

    ASSERT_TRUE(run.ended) << run.standard_error;
    EXPECT_EQ(run.killed_by_signal, SIGTERM) << "exit status " << run.exit_status;
    EXPECT_LT(took, prompt_end_seconds);
    // What never reached the reader is a write failure, said in one line.
    std::vector<std::string> lines = lines_of(run.standard_error);
    ASSERT_EQ(lines.size(), 1u) << run.standard_error;
    EXPECT_NE(lines[0].find("cannot write the trace file '" + fifo.path +
                            "': its reader had not taken the last "),
              std::string::npos)
        << lines[0];
    expect_recordings(scratch, (GetParam().escape_first ? 1 : signalled_at - stalled_at) - 0.1);
}

INSTANTIATE_TEST_SUITE_P(fifo, stalled_trace_signal,
                         testing::Values(stalled_trace_case{"while_playing", false},
                                         stalled_trace_case{"while_ending", true}),
                         case_name());

TEST(stalled_trace, past_the_bound_is_a_write_failure_and_veldran_plays_on)
{
    scratch_directory scratch;
    stalled_fifo fifo(scratch.file("trace"));
    ASSERT_GE(fifo.reader, 0);
    key_pipe keys;
    running_program program(veldran, headless_arguments(scratch, fifo.path), keys.setup);
    ASSERT_EQ(program.start_error(), "");
    keys.started();
    // Some 21 MB of trace, past the 16 MiB veldran keeps for a reader.
    ASSERT_TRUE(keys.type(note_keys(700000), 120)) << "veldran stopped reading its keys";
    sleep_seconds(0.5);
    ASSERT_TRUE(keys.type("j", 60));
    sleep_seconds(0.5);
    ASSERT_TRUE(keys.type("\x1b", 60));
    program_run run = program.finish(60);

    ASSERT_TRUE(run.ended) << run.standard_error;
    EXPECT_EQ(run.exit_status, 1) << "killed by " << run.killed_by_signal;
    std::vector<std::string> lines = lines_of(run.standard_error);
    ASSERT_EQ(lines.size(), 1u) << run.standard_error;
    EXPECT_NE(lines[0].find("cannot write the trace file '" + fifo.path +
                            "': its reader fell 16 MiB behind; the trace stops here"),
              std::string::npos)
        << lines[0];
    expect_recordings(scratch, 0.9);
}

TEST(slow_trace, an_ordinary_end_waits_until_the_reader_has_everything)
{
    scratch_directory scratch;
    stalled_fifo fifo(scratch.file("trace"));
    ASSERT_GE(fifo.reader, 0);
    running_program program(veldran, headless_arguments(scratch, fifo.path));
    ASSERT_EQ(program.start_error(), "");
    const size_t keys = 10000;  // some 300 KB of trace
    ASSERT_TRUE(program.write_input(note_keys(keys) + "\x1b"));
    program.end_input();
    ASSERT_TRUE(wait_until(60, [&] { return fifo.full(); })) << "veldran wrote no trace";
    // The reader comes back late, and reads everything.
    sleep_seconds(1);
    std::string trace;
    int flags = fcntl(fifo.reader, F_GETFL);
    fcntl(fifo.reader, F_SETFL, flags & ~O_NONBLOCK);
    char buffer[65536];
    for (ssize_t got; (got = read(fifo.reader, buffer, sizeof buffer)) > 0;)
        trace.append(buffer, static_cast<size_t>(got));
    program_run run = program.finish(30);

    ASSERT_TRUE(run.ended) << run.standard_error;
    EXPECT_EQ(run.exit_status, 0) << run.standard_error;
    std::vector<std::string> lines = lines_of(trace);
    size_t notes = 0;
    for (const std::string& line : lines)
        notes += line == "out c0 8e";  // the first byte of the note's divider
    EXPECT_EQ(notes, keys);
    EXPECT_EQ(trace.back(), '\n');
}

TEST(stalled_standard_error, a_signal_still_ends_veldran_at_once)
{
    // Standard error a FIFO that the trace fills and nobody reads: the
    // message that the keys ran out has nowhere to go.
    scratch_directory scratch;
    stalled_fifo fifo(scratch.file("errors"));
    ASSERT_GE(fifo.reader, 0);
    key_pipe keys;
    keys.setup.output_path = fifo.path;
    std::vector<std::string> argv = {veldran};
    for (const std::string& argument : headless_arguments(scratch, "/dev/stderr"))
        argv.push_back(argument);
    std::string error;
    pid_t pid = start_child(argv, keys.setup, error);
    ASSERT_GT(pid, 0) << error;
    keys.started();
    struct stop_at_end {
        pid_t& pid;
        ~stop_at_end() { stop_child(pid); }
    } stop{pid};
    ASSERT_TRUE(keys.type(note_keys(20000), 60));
    close(keys.writer);
    keys.writer = -1;
    ASSERT_TRUE(wait_until(60, [&] { return fifo.full(); })) << "veldran wrote no trace";
    sleep_seconds(1);
    double signalled_at = monotonic_seconds();
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_TRUE(wait_for_child(pid, 30, status)) << "veldran still runs";
    double took = monotonic_seconds() - signalled_at;
    pid = -1;

    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "wait status " << status;
    EXPECT_LT(took, prompt_end_seconds);
    expect_recordings(scratch, 0);
}

// veldran on a fresh 80x24 pseudo-terminal, its controlling terminal, with
// the test holding the terminal's side too (the description veldran's
// descriptors share, as a shell's do) and its other end, which the test
// stops reading once the help screen is drawn.  another_user: `program`
// (a copy that user can reach) runs as nobody on root's terminal, which it
// cannot open again (as after su).
struct stalled_terminal {
    stalled_terminal(const scratch_directory& scratch, const std::string& program,
                     bool another_user)
    {
        master = open_pseudo_terminal_master(80, 24);
        if (master < 0)
            return;
        terminal = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (terminal < 0 || tcgetattr(terminal, &modes_before) != 0)
            return;
        if (another_user && (fchown(terminal, 0, 0) != 0 || fchmod(terminal, 0600) != 0))
            return;
        std::string wav = scratch.file("take.wav");
        std::string vgm = scratch.file("take.vgm");
        const char* arguments[] = {program.c_str(), "--audio", "none",      "--wav",
                                   wav.c_str(),     "--vgm",   vgm.c_str(), nullptr};
        pid = fork();
        if (pid != 0)
            return;
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        setsid();
        ioctl(terminal, TIOCSCTTY, 0);
        for (int fd = 0; fd < 3; ++fd)
            dup2(terminal, fd);
        if (another_user &&
            (setgroups(0, nullptr) != 0 || setgid(nobody_gid) != 0 || setuid(nobody_uid) != 0))
            _exit(126);
        setenv("TERM", "xterm", 1);
        execv(arguments[0], const_cast<char* const*>(arguments));
        _exit(127);
    }
    ~stalled_terminal()
    {
        stop_child(pid);
        if (terminal >= 0)
            close(terminal);
        if (master >= 0)
            close(master);
    }
    int master = -1;
    int terminal = -1;
    struct termios modes_before = {};
    pid_t pid = -1;
};

struct stalled_terminal_case {
    const char* name;
    bool another_user;
};

void PrintTo(const stalled_terminal_case& c, std::ostream* out)
{
    *out << c.name;
}

class stalled_terminal_signal : public testing::TestWithParam<stalled_terminal_case> {};

TEST_P(stalled_terminal_signal, ends_veldran_at_once_with_the_recordings_and_modes_back)
{
    if (GetParam().another_user && geteuid() != 0)
        GTEST_SKIP() << "only root can give veldran a terminal it cannot open";
    scratch_directory scratch;
    // The build tree may be where nobody cannot reach (a clone in root's
    // home), so nobody runs a copy in the scratch folder; where even that is
    // closed to it, the case says so now rather than waiting for a screen.
    std::string program = veldran;
    if (GetParam().another_user) {
        std::string error;
        program = copy_for_another_user(scratch, veldran, nobody_uid, nobody_gid, error);
        ASSERT_FALSE(program.empty()) << error;
    }
    stalled_terminal pty(scratch, program, GetParam().another_user);
    ASSERT_GT(pty.pid, 0) << "cannot start veldran on a pseudo-terminal";
    ASSERT_TRUE(read_until_text(pty.master, "SPACE = silence", 60))
        << "veldran drew no help screen";
    // From here on nothing reads the terminal.  Every resize redraws the
    // whole screen, a few KB each, until the terminal holds all it can.
    for (int redraw = 0; redraw < 100; ++redraw) {
        resize_pseudo_terminal(pty.master, redraw % 2 ? 80 : 100, redraw % 2 ? 24 : 30);
        sleep_seconds(0.01);
    }
    // Keys still reach veldran, which still plays them.
    double stalled_at = monotonic_seconds();
    ASSERT_EQ(write(pty.master, "h", 1), 1);
    sleep_seconds(1);
    ASSERT_EQ(write(pty.master, "j", 1), 1);
    sleep_seconds(0.2);
    double signalled_at = monotonic_seconds();
    kill(pty.pid, SIGTERM);
    int status = 0;
    ASSERT_TRUE(wait_for_child(pty.pid, 30, status)) << "veldran still runs";
    double took = monotonic_seconds() - signalled_at;
    pty.pid = -1;

    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "wait status " << status;
    EXPECT_LT(took, prompt_end_seconds);
    expect_recordings(scratch, signalled_at - stalled_at - 0.1);
    // The modes are back even though the terminal took nothing more, and
    // the description the shell shares is as blocking as it was.
    struct termios modes_after = {};
    ASSERT_EQ(tcgetattr(pty.terminal, &modes_after), 0);
    EXPECT_EQ(modes_after.c_lflag, pty.modes_before.c_lflag);
    EXPECT_EQ(modes_after.c_iflag, pty.modes_before.c_iflag);
    EXPECT_EQ(modes_after.c_oflag, pty.modes_before.c_oflag);
    EXPECT_EQ(fcntl(pty.terminal, F_GETFL) & O_NONBLOCK, 0);
}

INSTANTIATE_TEST_SUITE_P(pseudo_terminal, stalled_terminal_signal,
                         testing::Values(stalled_terminal_case{"its_own_terminal", false},
                                         stalled_terminal_case{"a_terminal_it_cannot_open_again",
                                                               true}),
                         case_name());

}  // namespace
