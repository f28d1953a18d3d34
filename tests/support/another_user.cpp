#include "tests/support/another_user.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace {

// As uid:gid, the first folder on the way to `path` that cannot be searched,
// or `path` itself when it cannot be run or its folder not written; empty
// when everything can.  The answer comes back through a pipe from a child,
// since only a process that is that user can tell.
std::string first_obstacle(const std::string& path, uid_t uid, gid_t gid, std::string& error)
{
    int answer[2];
    if (pipe(answer) != 0) {
        error = "cannot make a pipe";
        return path;
    }
    pid_t pid = fork();
    if (pid < 0) {
        close(answer[0]);
        close(answer[1]);
        error = "cannot fork";
        return path;
    }
    if (pid == 0) {
        close(answer[0]);
        std::string obstacle;
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) {
            obstacle = "(cannot become that user)";
        } else {
            std::string folder = std::filesystem::path(path).parent_path();
            for (size_t slash = 1; obstacle.empty() && slash != std::string::npos;
                 slash = folder.find('/', slash + 1)) {
                std::string prefix = folder.substr(0, slash);
                if (access(prefix.c_str(), X_OK) != 0)
                    obstacle = prefix;
            }
            if (obstacle.empty() &&
                (access(folder.c_str(), X_OK | W_OK) != 0 || access(path.c_str(), X_OK) != 0))
                obstacle = path;
        }
        ssize_t written = write(answer[1], obstacle.data(), obstacle.size());
        _exit(written == static_cast<ssize_t>(obstacle.size()) ? 0 : 1);
    }
    close(answer[1]);
    std::string obstacle;
    char buffer[4096];
    ssize_t got;
    while ((got = read(answer[0], buffer, sizeof buffer)) > 0)
        obstacle.append(buffer, static_cast<size_t>(got));
    close(answer[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "the check as that user did not finish";
        return path;
    }
    return obstacle;
}

}  // namespace

std::string copy_for_another_user(const scratch_directory& scratch, const std::string& program,
                                  uid_t uid, gid_t gid, std::string& error)
{
    std::string copy = scratch.file(std::filesystem::path(program).filename());
    std::error_code failed;
    std::filesystem::copy_file(program, copy, failed);
    if (failed) {
        error = "cannot copy " + program + " to " + copy + ": " + failed.message();
        return "";
    }
    if (chmod(scratch.path.c_str(), 0777) != 0 || chmod(copy.c_str(), 0755) != 0) {
        error = "cannot open " + scratch.path + " to other users";
        return "";
    }
    std::string obstacle = first_obstacle(copy, uid, gid, error);
    if (obstacle.empty())
        return copy;
    if (error.empty())
        error = "user " + std::to_string(uid) + " cannot reach " + copy + ": " + obstacle +
                " is closed to it (set TMPDIR to a folder every user can search, such as /tmp)";
    return "";
}
