#include "tests/support/run_program.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/child_process.h"

namespace {

std::string temporary_root()
{
    const char* root = getenv("TMPDIR");
    return root && *root ? root : "/tmp";
}

void write_all(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0)
            return;
        done += static_cast<size_t>(wrote);
    }
}

}  // namespace

scratch_directory::scratch_directory()
{
    std::string pattern = temporary_root() + "/veldran-test-XXXXXX";
    if (!mkdtemp(&pattern[0])) {
        // Nothing to fall back on: any shared directory would be removed
        // with everything in it when the test ends.
        perror(("cannot make a directory like " + pattern).c_str());
        abort();
    }
    path = pattern;
}

scratch_directory::~scratch_directory()
{
    std::error_code failed;
    std::filesystem::remove_all(path, failed);
    if (failed)
        fprintf(stderr, "could not remove %s: %s\n", path.c_str(), failed.message().c_str());
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

program_run run_program(const std::string& program, const std::vector<std::string>& arguments,
                        const std::string& standard_input)
{
    scratch_directory scratch;
    std::string input_path = scratch.file("stdin");
    std::string output_path = scratch.file("stdout");
    {
        int fd = open(input_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        write_all(fd, standard_input);
        close(fd);
    }
    child_setup setup;
    setup.output_path = scratch.file("stderr");
    setup.stdin_fd = open(input_path.c_str(), O_RDONLY | O_CLOEXEC);
    setup.stdout_fd = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    program_run run;
    std::string error;
    pid_t child = start_child(argv, setup, error);
    close(setup.stdin_fd);
    close(setup.stdout_fd);
    int status = 0;
    if (child < 0) {
        run.standard_error = error;
        return run;
    }
    // Long enough for a million keys under the sanitizers on a busy machine.
    if (!wait_for_child(child, 600, status, &run.peak_memory_kb)) {
        stop_child(child);
        run.standard_error = "still running after 600 s";
        return run;
    }
    if (WIFEXITED(status))
        run.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        run.killed_by_signal = WTERMSIG(status);
    run.standard_output = read_file(output_path);
    run.standard_error = read_file(setup.output_path);
    return run;
}
