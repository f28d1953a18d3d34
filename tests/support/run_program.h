// Running veldran as a child process from a test.
#ifndef VELDRAN_TESTS_RUN_PROGRAM_H
#define VELDRAN_TESTS_RUN_PROGRAM_H

#include <string>
#include <vector>

struct program_run {
    int exit_status = -1;      // when it exited
    int killed_by_signal = 0;  // when a signal ended it
    std::string standard_output;
    std::string standard_error;
    long peak_memory_kb = 0;   // ru_maxrss of the child
};

// Runs program with arguments, standard input read from the given bytes.
program_run run_program(const std::string& program, const std::vector<std::string>& arguments,
                        const std::string& standard_input);

// A fresh directory of its own under $TMPDIR (or /tmp), removed with all it
// holds when the scratch_directory goes out of scope.
struct scratch_directory {
    scratch_directory();
    ~scratch_directory();
    std::string file(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

std::string read_file(const std::string& path);

#endif
