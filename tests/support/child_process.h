// Starting and stopping the external programs that end-to-end tests drive
// (veldran itself, Xvfb, DOSBox, xdotool), without a shell in between.
#ifndef VELDRAN_TESTS_CHILD_PROCESS_H
#define VELDRAN_TESTS_CHILD_PROCESS_H

#include <sys/types.h>

#include <string>
#include <vector>

struct child_setup {
    std::vector<std::string> environment;  // "NAME=value", added to the test's own
    std::string directory;                 // empty: the test's own
    std::string output_path;               // stdout and stderr; empty: /dev/null
    int stdin_fd = -1;                     // -1: /dev/null
    int stdout_fd = -1;                    // -1: output_path (stderr stays there)
    int stderr_fd = -1;                    // -1: output_path
    int keep_fd = -1;                      // one more descriptor the child inherits
    // Faults the child starts with.  Every signal starts at its default
    // action, whatever the test process does with it, except these.
    std::vector<int> ignored_signals;
    std::vector<int> closed_fds;  // of 0, 1, 2: closed before exec
    long file_size_limit = -1;    // RLIMIT_FSIZE in bytes; -1: the test's own
    // Run in the child last of all, just before exec (a sandbox to start
    // in): async-signal-safe calls only.
    void (*before_exec)() = nullptr;
};

// Starts argv[0] (looked up in PATH) and returns its pid, or -1 with error
// set when it cannot be started.  The child leads a process group of its
// own and is killed when the test process ends.
pid_t start_child(const std::vector<std::string>& argv, const child_setup& setup,
                  std::string& error);

// Waits up to timeout_seconds for the child to end.  Returns true and its
// wait status (and, if asked, its peak resident memory) when it did, having
// killed anything left in its process group and reaped it; false when it is
// still running.
bool wait_for_child(pid_t pid, double timeout_seconds, int& status, long* peak_memory_kb = nullptr);

// Ends a child that may still run, with its process group: SIGTERM, a
// moment's grace, then SIGKILL; always reaps it.  Does nothing for pid <= 0;
// call it only for a child not yet reaped (wait_for_child reaps).
void stop_child(pid_t pid);

// Runs a short command to its end and returns its standard output; false
// when it could not start, failed or took longer than timeout_seconds.
bool run_for_output(const std::vector<std::string>& argv, const child_setup& setup,
                    double timeout_seconds, std::string& output);

// Polls every 50 ms until condition() holds or timeout_seconds pass.
template <typename Condition>
bool wait_until(double timeout_seconds, Condition condition);

void sleep_seconds(double seconds);
double monotonic_seconds();

template <typename Condition>
bool wait_until(double timeout_seconds, Condition condition)
{
    double give_up = monotonic_seconds() + timeout_seconds;
    for (;;) {
        if (condition())
            return true;
        if (monotonic_seconds() > give_up)
            return false;
        sleep_seconds(0.05);
    }
}

#endif
