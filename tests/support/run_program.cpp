#include "tests/support/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "tests/support/child_process.h"

running_program::running_program(const std::string& program,
                                 const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& environment)
{
    child_setup setup;
    setup.environment = environment;
    start(program, arguments, setup);
}

running_program::running_program(const std::string& program,
                                 const std::vector<std::string>& arguments,
                                 const child_setup& faults)
{
    start(program, arguments, faults);
}

void running_program::start(const std::string& program, const std::vector<std::string>& arguments,
                            child_setup setup)
{
    // A program that stops reading must fail the write, not end the test.
    signal(SIGPIPE, SIG_IGN);
    int pipe_ends[2] = {-1, -1};
    if (setup.stdin_fd < 0) {
        if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
            error = "cannot make a pipe for standard input";
            return;
        }
        setup.stdin_fd = pipe_ends[0];
    }
    int own_output = -1;
    if (setup.stdout_fd < 0)
        setup.stdout_fd = own_output =
            open(scratch.file("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    setup.output_path = scratch.file("stderr");
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    if (setup.stdout_fd < 0)
        error = "cannot make " + scratch.file("stdout");
    else
        pid = start_child(argv, setup, error);
    if (pipe_ends[0] >= 0)
        close(pipe_ends[0]);
    if (own_output >= 0)
        close(own_output);
    if (pid > 0)
        input = pipe_ends[1];
    else if (pipe_ends[1] >= 0)
        close(pipe_ends[1]);
}

running_program::~running_program()
{
    stop();
    end_input();
}

bool running_program::write_input(const std::string& bytes)
{
    size_t done = 0;
    while (input >= 0 && done < bytes.size()) {
        ssize_t wrote = write(input, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0)
            return false;
        done += static_cast<size_t>(wrote);
    }
    return input >= 0;
}

void running_program::end_input()
{
    if (input >= 0)
        close(input);
    input = -1;
}

void running_program::send_signal(int signal)
{
    if (pid > 0)
        kill(pid, signal);
}

void running_program::stop()
{
    stop_child(pid);
    pid = -1;
}

program_run running_program::finish(double timeout_seconds)
{
    program_run run;
    if (pid <= 0) {
        run.standard_error = error;
        return run;
    }
    int status = 0;
    run.ended = wait_for_child(pid, timeout_seconds, status, &run.peak_memory_kb);
    if (run.ended)
        pid = -1;
    else
        stop();
    end_input();
    if (WIFEXITED(status))
        run.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        run.killed_by_signal = WTERMSIG(status);
    run.standard_output = read_file(scratch.file("stdout"));
    run.standard_error = read_file(scratch.file("stderr"));
    if (!run.ended) {
        run.exit_status = -1;
        run.killed_by_signal = 0;
        char limit[64];
        snprintf(limit, sizeof limit, "still running after %g s", timeout_seconds);
        run.standard_error += limit;
    }
    return run;
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

program_run run_program(const std::string& program, const std::vector<std::string>& arguments,
                        const std::string& standard_input)
{
    running_program running(program, arguments);
    running.write_input(standard_input);
    running.end_input();
    // Long enough for a million keys under the sanitizers on a busy machine.
    return running.finish(600);
}
