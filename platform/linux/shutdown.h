// Every way veldran ends on the host goes through here, so that recordings
// are finished and the terminal is restored whichever way it is.
#ifndef VELDRAN_PLATFORM_LINUX_SHUTDOWN_H
#define VELDRAN_PLATFORM_LINUX_SHUTDOWN_H

#include <string>

// A step to run once on the way out; steps run in reverse order of adding,
// so what was set up last is taken down first.
void add_exit_step(void (*step)());

// Runs the exit steps (once, however often called) and ends with the
// status, or with status 1 after a write failure.
[[noreturn]] void finish_and_exit(int status);

// A fault in veldran itself, not in what it was given: says so in one line,
// runs the exit steps (so the terminal and the recordings are saved) and
// aborts.
[[noreturn]] void fail_inside(const char* what);

// An output that could not be written (a full disk, the file size limit,
// an I/O error, a reader that went away).  The line goes to standard error
// once the exit steps have put everything back (the terminal first), and
// veldran then exits with status 1 instead of 0 or 3.
void report_write_failure(const std::string& line);

// Every signal whose default action ends the process (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, ...) no longer ends it where it
// strikes: it is noted and reported by wait_for_input, which runs on the
// main thread, where finishing is safe.  A signal ignored when veldran
// started stays ignored (nohup).  SIGPIPE and SIGXFSZ that a write of
// veldran's own raises are not noted: that write fails (EPIPE, EFBIG) and is
// reported as a write failure.  False, with errno set, when the pipe the
// signals are noted in cannot be made: then nothing is caught.
bool catch_ending_signals();

// A signal that only asks the main thread to look (SIGWINCH, SIGCONT,
// SIGTSTP): it ends the current wait_for_input with wait_outcome::woken.
// Does nothing for a signal ignored when veldran started.
void catch_waking_signal(int signal);

// input_gone: fd hung up, failed or is not open, with nothing left to read;
// no later wait on it can be anything else, so the caller must stop waiting.
enum class wait_outcome { input_ready, input_gone, timed_out, ending_signal, woken };

// Waits until fd is readable, timeout_ms passes (-1: no limit), or an ending
// or waking signal arrives; on a signal, its number is stored in *signal.
wait_outcome wait_for_input(int fd, int timeout_ms, int* signal);

// Runs the exit steps, then ends the process by the signal itself, so the
// parent sees what really happened.
[[noreturn]] void finish_and_die_by_signal(int signal);

// Stops the process as a waking signal (SIGTSTP) would by default, and
// returns once it is continued.
void stop_as_signal_would(int signal);

#endif
