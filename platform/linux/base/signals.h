// The signals veldran answers: caught, held back, and the way it ends by
// one.  None of them ends veldran where it strikes: each is noted, and
// reported by the main thread's wait (input_wait.h), where the host can
// finish the recordings and put the terminal back before it ends as the
// signal would.  Only a crash, which cannot wait, is answered in its
// handler (the crash guard).
#ifndef VELDRAN_PLATFORM_LINUX_BASE_SIGNALS_H
#define VELDRAN_PLATFORM_LINUX_BASE_SIGNALS_H

#include <signal.h>

#include "platform/linux/base/errors.h"

class signal_watch {
public:
    // Every signal whose default action ends the process (SIGINT, SIGTERM,
    // SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, the real-time signals, ...) but the
    // crashes from now on is only noted, and ends the main thread's current
    // wait as an ending signal.  A signal ignored when veldran started stays
    // ignored (nohup), and one a sanitizer or profiler handles stays theirs.  SIGPIPE and SIGXFSZ
    // that a write of veldran's own raises are not noted: that write fails (EPIPE, EFBIG) and is
    // reported as a write failure.  SIGTRAP and SIGSYS are noted when another process sends them;
    // raised by the kernel for what veldran did (a breakpoint, a forbidden system call), they are
    // crashes (guard_against_crashes). Fails when the pipe the signals are noted in cannot be made:
    // then nothing is caught.
    setup_result catch_ending_signals();

    // After catch_ending_signals: a signal that only asks the main thread
    // to look (SIGWINCH, SIGCONT, SIGTSTP) ends the current wait as a waking
    // one.  SIGTSTP is not caught but held back until it is answered
    // (stop_unless_continued), so that a SIGCONT sent after it calls it off
    // however soon it comes; before any thread starts.
    // Does nothing for a signal ignored when veldran started.
    void catch_waking_signal(int signal);

    // Readable while a signal noted waits to be taken; -1 before
    // catch_ending_signals.
    int noted_fd() const { return read_end_; }
    // The signal noted first, if one waits: its number, and whether it only
    // wakes (catch_waking_signal) rather than ends.
    bool take_noted(int* signal, bool* waking);
    // Readable while a SIGTSTP is held back; -1 when none is caught.
    int held_stop_fd() const { return stops_held_; }

private:
    void hold_stops();

    int read_end_ = -1;    // the signal pipe's; its write end is the handlers'
    int stops_held_ = -1;  // readable while a SIGTSTP is held back
    bool waking_[NSIG] = {};
};

// Ends the process by the signal itself, so the parent sees what really
// happened.  For once the host has shut down.
[[noreturn]] void die_by_signal(int signal);

// Whether a SIGTSTP is held back still, unanswered; not once a SIGCONT
// came after it.
bool stop_still_asked();

// Stops the process as the SIGTSTP held back does by default, and returns
// once it is continued; returns at once if there is none any more.
void stop_unless_continued();

// A crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, and SIGTRAP or SIGSYS
// the kernel raised) from now on first runs `restore`, which must be
// async-signal-safe, on a stack of its own (a stack overflow leaves none;
// not for SIGTRAP and SIGSYS), then ends veldran as it would have without
// it (the default, or a sanitizer's report).
void guard_against_crashes(void (*restore)());

#endif
