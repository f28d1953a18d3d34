#include "platform/linux/tty/held_standard_error.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/base/descriptor_writes.h"
#include "platform/linux/tty/terminal_output.h"

namespace {

// The crash guard releases them too (see host.h).
volatile sig_atomic_t standard_error_before = -1;
volatile sig_atomic_t held_standard_error = -1;

}  // namespace

void hold_standard_error()
{
    if (!isatty(STDERR_FILENO))
        return;
    int held = memfd_create("veldran-standard-error", MFD_CLOEXEC);
    if (held < 0)
        return;
    int before = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (before < 0 || dup2(held, STDERR_FILENO) < 0) {
        close(held);
        if (before >= 0)
            close(before);
        return;
    }
    standard_error_before = before;
    held_standard_error = held;
}

void release_standard_error()
{
    int held = held_standard_error;
    if (held < 0)
        return;
    held_standard_error = -1;
    dup2(standard_error_before, STDERR_FILENO);
    close(standard_error_before);
    char buffer[4096];
    lseek(held, 0, SEEK_SET);
    for (ssize_t got; (got = read(held, buffer, sizeof buffer)) > 0;)
        if (!write_all(STDERR_FILENO, buffer, static_cast<size_t>(got),
                       terminal_give_back_patience_ms))
            break;
    close(held);
}

void stop_standard_error_blocking()
{
    // While held, the terminal is the descriptor the release puts back.
    int target = held_standard_error >= 0 ? standard_error_before : STDERR_FILENO;
    struct stat error_file, terminal;
    if (fstat(target, &error_file) != 0 || fstat(STDOUT_FILENO, &terminal) != 0 ||
        !S_ISCHR(error_file.st_mode) || error_file.st_rdev != terminal.st_rdev)
        return;
    int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere < 0)
        return;
    dup2(nowhere, target);
    close(nowhere);
}
