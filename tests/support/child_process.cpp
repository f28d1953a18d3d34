#include "tests/support/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

double monotonic_seconds()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void sleep_seconds(double seconds)
{
    if (seconds <= 0)
        return;
    struct timespec span;
    span.tv_sec = static_cast<time_t>(seconds);
    span.tv_nsec = static_cast<long>((seconds - static_cast<double>(span.tv_sec)) * 1e9);
    while (nanosleep(&span, &span) != 0 && errno == EINTR) {
    }
}

pid_t start_child(const std::vector<std::string>& argv, const child_setup& setup,
                  std::string& error)
{
    // Everything the child needs is prepared before fork: after it, only
    // async-signal-safe calls are allowed.
    std::vector<char*> arguments;
    for (const std::string& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    std::string output = setup.output_path.empty() ? "/dev/null" : setup.output_path;

    pid_t test = getpid();
    int report[2];  // the child writes errno here if exec fails
    if (pipe2(report, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + strerror(errno);
        return -1;
    }
    pid_t pid = fork();
    if (pid < 0) {
        error = std::string("fork: ") + strerror(errno);
        close(report[0]);
        close(report[1]);
        return -1;
    }
    if (pid == 0) {
        // A group of its own, so that stop_child ends whatever the child
        // starts as well.
        setpgid(0, 0);
        // A test killed by its timeout takes its X server and emulator with
        // it; a test that ended before this line leaves no child behind.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != test)
            _exit(127);
        // A test that ignores SIGPIPE for its own writes must not pass that
        // on: the program under test gets every signal's default, as from a
        // shell, unless the test asks for it to start ignoring some.
        for (int signal = 1; signal < NSIG; ++signal)
            ::signal(signal, std::find(setup.ignored_signals.begin(), setup.ignored_signals.end(),
                                       signal) == setup.ignored_signals.end()
                                 ? SIG_DFL
                                 : SIG_IGN);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        int out = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        int in = setup.stdin_fd >= 0 ? setup.stdin_fd : open("/dev/null", O_RDONLY);
        int standard_out = setup.stdout_fd >= 0 ? setup.stdout_fd : out;
        int standard_error = setup.stderr_fd >= 0 ? setup.stderr_fd : out;
        if (out < 0 || in < 0 || dup2(in, 0) < 0 || dup2(standard_out, 1) < 0 ||
            dup2(standard_error, 2) < 0 ||
            (!setup.directory.empty() && chdir(setup.directory.c_str()) != 0)) {
            int failure = errno;
            (void)!write(report[1], &failure, sizeof failure);
            _exit(127);
        }
        if (setup.keep_fd >= 0)
            fcntl(setup.keep_fd, F_SETFD, 0);
        if (setup.file_size_limit >= 0) {
            struct rlimit limit = {static_cast<rlim_t>(setup.file_size_limit),
                                   static_cast<rlim_t>(setup.file_size_limit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        for (int fd : setup.closed_fds)
            close(fd);
        for (const std::string& variable : setup.environment)
            putenv(const_cast<char*>(variable.c_str()));
        if (setup.before_exec)
            setup.before_exec();
        execvp(arguments[0], arguments.data());
        int failure = errno;
        (void)!write(report[1], &failure, sizeof failure);
        _exit(127);
    }
    // Also here, so that the group exists before start_child returns.
    setpgid(pid, pid);
    close(report[1]);
    int failure = 0;
    ssize_t got;
    while ((got = read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (got > 0) {
        waitpid(pid, nullptr, 0);
        error = "cannot start " + argv[0] + ": " + strerror(failure);
        return -1;
    }
    return pid;
}

namespace {

// True once the child has ended; it stays unreaped, so its pid, and with it
// its process group's id, cannot be reused yet.
bool has_ended(pid_t pid)
{
    siginfo_t info = {};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

// Ends what the ended child left in its group, then reaps the child.
void reap(pid_t pid, int& status, struct rusage* usage)
{
    kill(-pid, SIGKILL);
    while (wait4(pid, &status, 0, usage) < 0 && errno == EINTR) {
    }
}

}  // namespace

bool wait_for_child(pid_t pid, double timeout_seconds, int& status, long* peak_memory_kb)
{
    if (!wait_until(timeout_seconds, [&] { return has_ended(pid); }))
        return false;
    struct rusage usage = {};
    reap(pid, status, &usage);
    if (peak_memory_kb)
        *peak_memory_kb = usage.ru_maxrss;
    return true;
}

void stop_child(pid_t pid)
{
    if (pid <= 0)
        return;
    int status;
    if (!has_ended(pid)) {
        kill(-pid, SIGTERM);
        wait_until(5, [&] { return has_ended(pid); });
    }
    reap(pid, status, nullptr);
}

bool run_for_output(const std::vector<std::string>& argv, const child_setup& setup,
                    double timeout_seconds, std::string& output)
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return false;
    child_setup with_pipe = setup;
    with_pipe.stdout_fd = out[1];
    std::string error;
    pid_t pid = start_child(argv, with_pipe, error);
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        return false;
    }
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    output.clear();
    int status = 0;
    double give_up = monotonic_seconds() + timeout_seconds;
    for (;;) {
        char buffer[4096];
        ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got > 0) {
            output.append(buffer, static_cast<size_t>(got));
            continue;
        }
        if (got == 0)
            break;
        if (monotonic_seconds() > give_up)
            break;
        sleep_seconds(0.01);
    }
    close(out[0]);
    if (!wait_for_child(pid, std::max(0.0, give_up - monotonic_seconds()) + 0.1, status)) {
        stop_child(pid);
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
