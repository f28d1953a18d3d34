#include "platform/linux/signals.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

// The handlers' ends of what they reach (see host.h).  The signal pipe is
// the classic self-pipe: a signal that arrives just before poll() is not
// lost.
int signal_pipe_write_end = -1;

const int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
const int crash_signal_count = sizeof crash_signals / sizeof crash_signals[0];
void (*restore_before_crashing)() = nullptr;
struct sigaction actions_before_crash[crash_signal_count];
alignas(16) char crash_stack[64 * 1024];

void note_signal(int signal)
{
    int saved_errno = errno;
    unsigned char number = static_cast<unsigned char>(signal);
    ssize_t ignored = write(signal_pipe_write_end, &number, 1);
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

void restore_then_crash(int signal, siginfo_t* info, void*)
{
    if (restore_before_crashing)
        restore_before_crashing();
    for (int index = 0; index < crash_signal_count; ++index)
        if (crash_signals[index] == signal)
            sigaction(signal, &actions_before_crash[index], nullptr);
    // A fault comes back when the instruction is retried, this time to the
    // handler that was there before (the default, or a sanitizer's report);
    // a signal that was sent (kill, raise, abort) has to be sent again.
    if (info->si_code <= 0)
        raise(signal);
}

}  // namespace

setup_result signal_watch::catch_ending_signals()
{
    if (read_end_ >= 0)
        return succeeded();
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return failed(std::string("cannot set up signal handling: ") + strerror(errno));
    read_end_ = ends[0];
    signal_pipe_write_end = ends[1];
    const int ending_signals[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,
                                  SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,
                                  SIGSTKFLT};
    for (int signal : ending_signals)
        note_in_pipe(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        note_in_pipe(signal);
    note_in_pipe(SIGPIPE, true);
    note_in_pipe(SIGXFSZ, true);
    return succeeded();
}

void signal_watch::catch_waking_signal(int signal)
{
    if (ignored_from_start(signal))
        return;
    struct sigaction action = {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
    waking_[signal] = true;
}

wait_outcome signal_watch::wait_for_input(int fd, int timeout_ms, int* signal,
                                          const waiting_outputs& outputs)
{
    for (;;) {
        // A negative descriptor (no input, or no signal pipe) is left out.
        struct pollfd watched[2 + waiting_outputs::most] = {{fd, POLLIN, 0}, {read_end_, POLLIN, 0}};
        for (int index = 0; index < outputs.count; ++index)
            watched[2 + index] = {outputs.fds[index], POLLOUT, 0};
        int ready = poll(watched, static_cast<nfds_t>(2 + outputs.count), timeout_ms);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return wait_outcome::input_ready;  // let the caller's read() report it
        if (ready == 0)
            return wait_outcome::timed_out;
        unsigned char number = 0;
        if ((watched[1].revents & POLLIN) && read(read_end_, &number, 1) == 1) {
            *signal = number;
            return waking_[number] ? wait_outcome::woken : wait_outcome::ending_signal;
        }
        // A hang-up with bytes still unread (a pipe whose writer is done)
        // is ready: the reads see those bytes, then the end.
        if (watched[0].revents & POLLIN)
            return wait_outcome::input_ready;
        if (watched[0].revents & (POLLHUP | POLLERR | POLLNVAL))
            return wait_outcome::input_gone;
        for (int index = 0; index < outputs.count; ++index)
            if (watched[2 + index].revents)
                return wait_outcome::output_ready;
        return wait_outcome::input_ready;
    }
}

void die_by_signal(int signal)
{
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

void guard_against_crashes(void (*restore)())
{
    restore_before_crashing = restore;
    stack_t current;
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
        stack_t alternate = {};
        alternate.ss_sp = crash_stack;
        alternate.ss_size = sizeof crash_stack;
        sigaltstack(&alternate, nullptr);
    }
    struct sigaction action = {};
    action.sa_sigaction = restore_then_crash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (int index = 0; index < crash_signal_count; ++index) {
        sigaction(crash_signals[index], &action, &actions_before_crash[index]);
        // Passing a signal on to "ignore" would carry on after a crash.
        if (actions_before_crash[index].sa_handler == SIG_IGN)
            actions_before_crash[index].sa_handler = SIG_DFL;
    }
}
