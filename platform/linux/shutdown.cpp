#include "platform/linux/shutdown.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

namespace {

const int most_exit_steps = 16;
void (*exit_steps[most_exit_steps])();
int exit_step_count = 0;
bool exit_steps_done = false;

std::vector<std::string> write_failures;

// Written by the signal handler, read by wait_for_input: the classic
// self-pipe, so a signal that arrives just before poll() is not lost.
int signal_pipe[2] = {-1, -1};
bool waking[NSIG] = {};

void note_signal(int signal)
{
    int saved_errno = errno;
    unsigned char number = static_cast<unsigned char>(signal);
    ssize_t ignored = write(signal_pipe[1], &number, 1);
    (void)ignored;
    errno = saved_errno;
}

// The kernel raises SIGPIPE and SIGXFSZ in the writer itself, as if the
// process had sent them to itself; only one from elsewhere ends veldran.
void note_signal_from_elsewhere(int signal, siginfo_t* info, void*)
{
    if (info->si_code == SI_USER && info->si_pid == getpid())
        return;
    note_signal(signal);
}

bool ignored_from_start(int signal)
{
    struct sigaction before;
    return sigaction(signal, nullptr, &before) == 0 && !(before.sa_flags & SA_SIGINFO) &&
           before.sa_handler == SIG_IGN;
}

// Only where the default action stands: a signal ignored from the start
// stays ignored, and one a sanitizer or profiler handles stays theirs.
void note_in_pipe(int signal, bool only_from_elsewhere = false)
{
    struct sigaction before;
    if (sigaction(signal, nullptr, &before) != 0 || (before.sa_flags & SA_SIGINFO) ||
        before.sa_handler != SIG_DFL)
        return;
    struct sigaction action = {};
    if (only_from_elsewhere) {
        action.sa_sigaction = note_signal_from_elsewhere;
        action.sa_flags = SA_SIGINFO;
    } else {
        action.sa_handler = note_signal;
    }
    sigemptyset(&action.sa_mask);
    action.sa_flags |= SA_RESTART;
    sigaction(signal, &action, nullptr);
}

void run_exit_steps()
{
    if (exit_steps_done)
        return;
    exit_steps_done = true;
    while (exit_step_count > 0)
        exit_steps[--exit_step_count]();
    for (const std::string& line : write_failures)
        fprintf(stderr, "veldran: %s\n", line.c_str());
    fflush(stderr);
}

void set_default_action(int signal)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, signal);
    sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
}

}  // namespace

void add_exit_step(void (*step)())
{
    if (exit_step_count == most_exit_steps)
        fail_inside("too many exit steps");
    exit_steps[exit_step_count++] = step;
}

void report_write_failure(const std::string& line)
{
    write_failures.push_back(line);
}

void fail_inside(const char* what)
{
    fprintf(stderr, "veldran: internal error: %s\n", what);
    run_exit_steps();
    abort();
}

void finish_and_exit(int status)
{
    run_exit_steps();
    exit(write_failures.empty() ? status : 1);
}

bool catch_ending_signals()
{
    if (signal_pipe[0] >= 0)
        return true;
    if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    const int ending_signals[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,
                                  SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,
                                  SIGSTKFLT};
    for (int signal : ending_signals)
        note_in_pipe(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        note_in_pipe(signal);
    note_in_pipe(SIGPIPE, true);
    note_in_pipe(SIGXFSZ, true);
    return true;
}

void catch_waking_signal(int signal)
{
    if (signal_pipe[0] < 0)
        fail_inside("a waking signal before the signal pipe");
    if (ignored_from_start(signal))
        return;
    struct sigaction action = {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
    waking[signal] = true;
}

wait_outcome wait_for_input(int fd, int timeout_ms, int* signal)
{
    for (;;) {
        struct pollfd watched[2] = {{fd, POLLIN, 0}, {signal_pipe[0], POLLIN, 0}};
        int ready = poll(watched, signal_pipe[0] >= 0 ? 2 : 1, timeout_ms);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return wait_outcome::input_ready;  // let the caller's read() report it
        if (ready == 0)
            return wait_outcome::timed_out;
        unsigned char number = 0;
        if ((watched[1].revents & POLLIN) && read(signal_pipe[0], &number, 1) == 1) {
            *signal = number;
            return waking[number] ? wait_outcome::woken : wait_outcome::ending_signal;
        }
        // A hang-up with bytes still unread (a pipe whose writer is done)
        // is ready: the reads see those bytes, then the end.
        if (watched[0].revents & POLLIN)
            return wait_outcome::input_ready;
        if (watched[0].revents & (POLLHUP | POLLERR | POLLNVAL))
            return wait_outcome::input_gone;
        return wait_outcome::input_ready;
    }
}

void finish_and_die_by_signal(int signal)
{
    run_exit_steps();
    set_default_action(signal);
    raise(signal);
    _exit(128 + signal);
}

void stop_as_signal_would(int signal)
{
    struct sigaction ours;
    sigaction(signal, nullptr, &ours);
    set_default_action(signal);
    raise(signal);
    sigaction(signal, &ours, nullptr);
}
