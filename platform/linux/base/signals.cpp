#include "platform/linux/base/signals.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

// The handlers' ends of what they reach (see host.h).  The signal pipe is
// the classic self-pipe: a signal that arrives just before poll() is not
// lost.
int signal_pipe_write_end = -1;

// What becomes of each signal whose default action ends a process
// (signal(7): "Term" or "Core"), but SIGKILL, which nothing catches.  The
// real-time signals, SIGRTMIN to SIGRTMAX, are all `finish`.
enum class fatal_answer {
    none,    // not fatal, or not a program's to catch
    finish,  // noted; veldran finishes, then ends by it
    // Finish when another process sent it.  The kernel raises it in the
    // writer itself, as if the process had sent it to itself, when a write
    // of veldran's own fails (EPIPE, EFBIG): that write reports it.
    finish_unless_own_write,
    // Finish when another process sent it.  Raised by the kernel for what
    // veldran did (a breakpoint, a forbidden system call) it is a crash.
    finish_unless_own_fault,
    // The crash guard's: a fault, which cannot wait for the main thread.
    crash,
};

const struct {
    int number;
    fatal_answer answer;
} fatal_signals[] = {
    {SIGHUP, fatal_answer::finish},                    // Term
    {SIGINT, fatal_answer::finish},                    // Term
    {SIGQUIT, fatal_answer::finish},                   // Core
    {SIGILL, fatal_answer::crash},                     // Core
    {SIGTRAP, fatal_answer::finish_unless_own_fault},  // Core
    {SIGABRT, fatal_answer::crash},                    // Core
    {SIGBUS, fatal_answer::crash},                     // Core
    {SIGFPE, fatal_answer::crash},                     // Core
    {SIGUSR1, fatal_answer::finish},                   // Term
    {SIGSEGV, fatal_answer::crash},                    // Core
    {SIGUSR2, fatal_answer::finish},                   // Term
    {SIGPIPE, fatal_answer::finish_unless_own_write},  // Term
    {SIGALRM, fatal_answer::finish},                   // Term
    {SIGTERM, fatal_answer::finish},                   // Term
    {SIGSTKFLT, fatal_answer::finish},                 // Term
    {SIGXCPU, fatal_answer::finish},                   // Core
    {SIGXFSZ, fatal_answer::finish_unless_own_write},  // Core
    {SIGVTALRM, fatal_answer::finish},                 // Term
    {SIGPROF, fatal_answer::finish},                   // Term
    {SIGIO, fatal_answer::finish},                     // Term (SIGPOLL)
    {SIGPWR, fatal_answer::finish},                    // Term
    {SIGSYS, fatal_answer::finish_unless_own_fault},   // Core
};

fatal_answer answer_to(int signal)
{
    if (signal >= SIGRTMIN && signal <= SIGRTMAX)
        return fatal_answer::finish;
    for (const auto& entry : fatal_signals)
        if (entry.number == signal)
            return entry.answer;
    return fatal_answer::none;
}

void (*restore_before_crashing)() = nullptr;
struct sigaction actions_before_crash[NSIG];
alignas(16) char crash_stack[64 * 1024];

void note_signal(int signal)
{
    int saved_errno = errno;
    unsigned char number = static_cast<unsigned char>(signal);
    ssize_t ignored = write(signal_pipe_write_end, &number, 1);
    (void)ignored;
    errno = saved_errno;
}

// Sent by another process (kill, sigqueue), not raised by the kernel for
// something veldran did.
bool sent_from_elsewhere(const siginfo_t* info)
{
    return info->si_code <= 0 && info->si_pid != getpid();
}

void note_signal_from_elsewhere(int signal, siginfo_t* info, void*)
{
    if (sent_from_elsewhere(info))
        note_signal(signal);
}

// A breakpoint or a forbidden system call is not retried when the handler
// returns, as a fault is: the signal has to come again, to the default.
void note_or_crash(int signal, siginfo_t* info, void*)
{
    if (sent_from_elsewhere(info)) {
        note_signal(signal);
        return;
    }
    if (restore_before_crashing)
        restore_before_crashing();
    die_by_signal(signal);
}

bool ignored_from_start(int signal)
{
    struct sigaction before;
    return sigaction(signal, nullptr, &before) == 0 && !(before.sa_flags & SA_SIGINFO) &&
           before.sa_handler == SIG_IGN;
}

// Only where the default action stands: a signal ignored from the start
// stays ignored, and one a sanitizer or profiler handles stays theirs.
void note_in_pipe(int signal, void (*only_if)(int, siginfo_t*, void*) = nullptr)
{
    struct sigaction before;
    if (sigaction(signal, nullptr, &before) != 0 || (before.sa_flags & SA_SIGINFO) ||
        before.sa_handler != SIG_DFL)
        return;
    struct sigaction action = {};
    if (only_if) {
        action.sa_sigaction = only_if;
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
    sigaction(signal, &actions_before_crash[signal], nullptr);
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
    for (int signal = 1; signal < NSIG; ++signal) {
        switch (answer_to(signal)) {
        case fatal_answer::finish:
            note_in_pipe(signal);
            break;
        case fatal_answer::finish_unless_own_write:
            note_in_pipe(signal, note_signal_from_elsewhere);
            break;
        case fatal_answer::finish_unless_own_fault:
            note_in_pipe(signal, note_or_crash);
            break;
        case fatal_answer::crash:
        case fatal_answer::none:
            break;
        }
    }
    return succeeded();
}

void signal_watch::catch_waking_signal(int signal)
{
    if (ignored_from_start(signal))
        return;
    if (signal == SIGTSTP) {
        hold_stops();
        return;
    }
    struct sigaction action = {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
    waking_[signal] = true;
}

// A stop caught and answered later would be a stop veldran raises itself,
// after any SIGCONT that came meanwhile, and the kernel lets the later of
// a stop and a continue win.  Held back (blocked) until the main thread
// answers it, the stop stays the one that was sent, and a SIGCONT that
// overtakes it discards it.  Before any thread is started, so that every
// thread holds it back.
void signal_watch::hold_stops()
{
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTSTP);
    sigprocmask(SIG_BLOCK, &stops, nullptr);
    stops_held_ = signalfd(-1, &stops, SFD_CLOEXEC | SFD_NONBLOCK);
    if (stops_held_ < 0)
        sigprocmask(SIG_UNBLOCK, &stops, nullptr);  // stopped as by default, then
}

bool signal_watch::take_noted(int* signal, bool* waking)
{
    unsigned char number = 0;
    if (read_end_ < 0 || read(read_end_, &number, 1) != 1)
        return false;
    *signal = number;
    *waking = waking_[number];
    return true;
}

void die_by_signal(int signal)
{
    set_default_action(signal);
    raise(signal);
    _exit(128 + signal);
}

bool stop_still_asked()
{
    sigset_t pending;
    return sigpending(&pending) == 0 && sigismember(&pending, SIGTSTP) == 1;
}

void stop_unless_continued()
{
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTSTP);
    // Let through, a stop still held takes effect here as its default
    // action does, until a SIGCONT; one a SIGCONT overtook is gone already.
    sigprocmask(SIG_UNBLOCK, &stops, nullptr);
    sigprocmask(SIG_BLOCK, &stops, nullptr);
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
    for (const auto& entry : fatal_signals) {
        if (entry.answer != fatal_answer::crash)
            continue;
        struct sigaction& before = actions_before_crash[entry.number];
        sigaction(entry.number, &action, &before);
        // Passing a signal on to "ignore" would carry on after a crash.
        if (before.sa_handler == SIG_IGN)
            before.sa_handler = SIG_DFL;
    }
}
