#include "platform/linux/shutdown.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

const int most_exit_steps = 16;
void (*exit_steps[most_exit_steps])();
int exit_step_count = 0;
bool exit_steps_done = false;

// Written by the signal handler, read by wait_for_input: the classic
// self-pipe, so a signal that arrives just before poll() is not lost.
int signal_pipe[2] = {-1, -1};
int waking_signal = 0;

void note_signal(int signal)
{
    int saved_errno = errno;
    unsigned char number = static_cast<unsigned char>(signal);
    ssize_t ignored = write(signal_pipe[1], &number, 1);
    (void)ignored;
    errno = saved_errno;
}

void note_in_pipe(int signal)
{
    struct sigaction action = {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

void run_exit_steps()
{
    if (exit_steps_done)
        return;
    exit_steps_done = true;
    while (exit_step_count > 0)
        exit_steps[--exit_step_count]();
}

}  // namespace

void add_exit_step(void (*step)())
{
    if (exit_step_count == most_exit_steps)
        fail_inside("too many exit steps");
    exit_steps[exit_step_count++] = step;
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
    exit(status);
}

bool catch_ending_signals()
{
    if (signal_pipe[0] >= 0)
        return true;
    if (pipe(signal_pipe) != 0)
        return false;
    for (int end : signal_pipe) {
        fcntl(end, F_SETFD, FD_CLOEXEC);
        fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
    }
    const int ending_signals[] = {SIGINT, SIGTERM, SIGHUP};
    for (int signal : ending_signals)
        note_in_pipe(signal);
    return true;
}

void catch_waking_signal(int signal)
{
    if (signal_pipe[0] < 0)
        fail_inside("a waking signal before the signal pipe");
    note_in_pipe(signal);
    waking_signal = signal;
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
            return number == waking_signal ? wait_outcome::woken : wait_outcome::ending_signal;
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
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, signal);
    sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
    raise(signal);
    _exit(128 + signal);
}
