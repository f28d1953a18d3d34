// Every way veldran ends on the host goes through here, so that recordings
// are finished and the terminal is restored whichever way it is.
#ifndef VELDRAN_PLATFORM_LINUX_SHUTDOWN_H
#define VELDRAN_PLATFORM_LINUX_SHUTDOWN_H

// A step to run once on the way out; steps run in reverse order of adding,
// so what was set up last is taken down first.
void add_exit_step(void (*step)());

// Runs the exit steps (once, however often called) and ends with the status.
[[noreturn]] void finish_and_exit(int status);

// A fault in veldran itself, not in what it was given: says so in one line,
// runs the exit steps (so the terminal and the recordings are saved) and
// aborts.
[[noreturn]] void fail_inside(const char* what);

// SIGINT, SIGTERM and SIGHUP no longer end the process where they strike:
// they are noted and reported by wait_for_input, which runs on the main
// thread, where finishing is safe.  False, with errno set, when the pipe the
// signals are noted in cannot be made: then nothing is caught.
bool catch_ending_signals();

// A signal that only asks the main thread to look (SIGWINCH, say): it ends
// the current wait_for_input with wait_outcome::woken.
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

#endif
