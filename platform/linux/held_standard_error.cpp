#include "platform/linux/held_standard_error.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/linux/terminal_modes.h"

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
        write_all(STDERR_FILENO, buffer, static_cast<size_t>(got));
    close(held);
}
