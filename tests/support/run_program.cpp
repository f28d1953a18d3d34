#include "tests/support/run_program.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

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
    char* made = mkdtemp(&pattern[0]);
    path = made ? made : temporary_root();
}

scratch_directory::~scratch_directory()
{
    std::string command = "rm -rf '" + path + "'";
    if (system(command.c_str()) != 0)
        fprintf(stderr, "could not remove %s\n", path.c_str());
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool file_exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

program_run run_program(const std::string& program, const std::vector<std::string>& arguments,
                        const std::string& standard_input)
{
    scratch_directory scratch;
    std::string input_path = scratch.file("stdin");
    std::string output_path = scratch.file("stdout");
    std::string error_path = scratch.file("stderr");
    {
        int fd = open(input_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        write_all(fd, standard_input);
        close(fd);
    }

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    program_run run;
    pid_t child = fork();
    if (child == 0) {
        int in = open(input_path.c_str(), O_RDONLY);
        int out = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(error_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage = {};
    wait4(child, &status, 0, &usage);
    if (WIFEXITED(status))
        run.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        run.killed_by_signal = WTERMSIG(status);
    run.peak_memory_kb = usage.ru_maxrss;
    run.standard_output = read_file(output_path);
    run.standard_error = read_file(error_path);
    return run;
}
