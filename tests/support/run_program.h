// Running veldran as a child process from a test: the one way the tests
// start the program under test.
#ifndef VELDRAN_TESTS_RUN_PROGRAM_H
#define VELDRAN_TESTS_RUN_PROGRAM_H

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/scratch_directory.h"

struct program_run {
    bool ended = false;        // false: still running at the time limit, and killed
    int exit_status = -1;      // when it exited
    int killed_by_signal = 0;  // when a signal ended it
    std::string standard_output;
    std::string standard_error;
    long peak_memory_kb = 0;  // ru_maxrss of the child
};

// A program under test running beside the test: its standard input a pipe
// the test writes to, its standard output and error kept in files of its
// own.  However the test ends (a failed assertion returns early), the
// destructor ends the program and whatever it started.
class running_program {
public:
    // environment: "NAME=value", added to the test's own.
    running_program(const std::string& program, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment = {});
    // With faults the program starts with (child_setup: its environment,
    // closed descriptors, ignored signals, a file size limit), and its own
    // standard input or output where the setup gives one (then the test
    // writes no input, and standard_output stays empty).
    running_program(const std::string& program, const std::vector<std::string>& arguments,
                    const child_setup& faults);
    ~running_program();
    running_program(const running_program&) = delete;
    running_program& operator=(const running_program&) = delete;

    // Empty when it started; else why it could not.
    const std::string& start_error() const { return error; }
    // Writes to its standard input; false when it no longer reads it.
    bool write_input(const std::string& bytes);
    void end_input();
    void send_signal(int signal);
    // Its process id while it runs (-1 once ended).
    pid_t process_id() const { return pid; }
    // Waits up to timeout_seconds for it to end, and ends it if it has not;
    // only then closes its standard input, if still open.
    program_run finish(double timeout_seconds);

private:
    void start(const std::string& program, const std::vector<std::string>& arguments,
               child_setup setup);
    void stop();
    scratch_directory scratch;
    std::string error;
    pid_t pid = -1;
    int input = -1;
};

// The lines of what a program wrote, without their ends.
std::vector<std::string> lines_of(const std::string& text);

// Runs program with arguments to its end, standard input the given bytes.
program_run run_program(const std::string& program, const std::vector<std::string>& arguments,
                        const std::string& standard_input);

#endif
