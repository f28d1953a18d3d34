// veldran whose terminal goes away under it: a pseudo-terminal whose other
// end is closed while veldran waits for a key, as when a terminal window is
// closed or an ssh connection drops.  veldran must end at once, by SIGHUP,
// with its recordings finished, and never sit reading a dead terminal;
// whether or not that terminal is its controlling one (the one whose
// hang-up makes the kernel send SIGHUP) and however its descriptor is set.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "tests/support/case_name.h"
#include "tests/support/child_process.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/run_program.h"

namespace {

const std::string veldran = VELDRAN_BINARY;

struct hang_up_case {
    const char* name;
    bool controlling;   // the terminal is veldran's controlling terminal
    bool non_blocking;  // someone left O_NONBLOCK on the terminal's descriptor
};

void PrintTo(const hang_up_case& c, std::ostream* out)
{
    *out << c.name;
}

// Starts veldran on a fresh 80x24 pseudo-terminal, in a session of its own;
// returns its pid (or -1) and the terminal's other end in `master`.
pid_t start_on_terminal(const hang_up_case& setup, const std::string& trace, int& master)
{
    master = open_pseudo_terminal_master(80, 24);
    if (master < 0)
        return -1;
    std::string terminal_name = ptsname(master);
    const char* arguments[] = {veldran.c_str(), "--audio",     "none",
                               "--trace",       trace.c_str(), nullptr};
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    setsid();
    int terminal = open(terminal_name.c_str(), O_RDWR | (setup.controlling ? 0 : O_NOCTTY));
    if (terminal < 0)
        _exit(127);
    if (setup.non_blocking)
        fcntl(terminal, F_SETFL, fcntl(terminal, F_GETFL) | O_NONBLOCK);
    for (int fd = 0; fd < 3; ++fd)
        dup2(terminal, fd);
    close(terminal);
    setenv("TERM", "xterm", 1);
    execv(arguments[0], const_cast<char* const*>(arguments));
    _exit(127);
}

class terminal_hang_up : public testing::TestWithParam<hang_up_case> {};

TEST_P(terminal_hang_up, ends_veldran_by_sighup_at_once)
{
    scratch_directory scratch;
    int master = -1;
    pid_t pid = start_on_terminal(GetParam(), scratch.file("trace"), master);
    ASSERT_GT(pid, 0) << "cannot start veldran on a pseudo-terminal";
    struct stop_at_end {
        pid_t& pid;
        ~stop_at_end() { stop_child(pid); }
    } stop{pid};

    // The help screen is drawn before veldran first waits for a key.
    bool drawn = read_until_text(master, "SPACE = silence", 60);
    close(master);
    ASSERT_TRUE(drawn) << "veldran drew no help screen";

    int status = 0;
    // A veldran reading the dead terminal again and again would still run.
    ASSERT_TRUE(wait_for_child(pid, 30, status))
        << "veldran still runs after its terminal went away";
    pid = 0;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << "wait status " << status;
    EXPECT_EQ(read_file(scratch.file("trace")).substr(0, 9), "in 61 08\n")
        << "the trace was not finished";
}

INSTANTIATE_TEST_SUITE_P(pseudo_terminal, terminal_hang_up,
                         testing::Values(hang_up_case{"controlling_terminal", true, false},
                                         hang_up_case{"not_the_controlling_terminal", false, false},
                                         hang_up_case{"non_blocking_descriptor", false, true}),
                         case_name());

}  // namespace
