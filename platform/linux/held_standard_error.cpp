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
        if (!write_all(STDERR_FILENO, buffer, static_cast<size_t>(got)))
            break;
    close(held);
}

void stop_standard_error_blocking()
{
    // While held, the terminal is the descriptor the release puts back.
    int target = held_standard_error >= 0 ? standard_error_before : STDERR_FILENO;
    if (!isatty(target))
        return;
    // Spelt out by hand: the crash guard calls this too.
    char path[sizeof "/proc/self/fd/" + 3 * sizeof(int)] = "/proc/self/fd/";
    char digits[3 * sizeof(int)];
    int count = 0;
    for (int rest = target; count == 0 || rest > 0; rest /= 10)
        digits[count++] = static_cast<char>('0' + rest % 10);
    char* end = path + sizeof "/proc/self/fd/" - 1;
    while (count > 0)
        *end++ = digits[--count];
    *end = '\0';
    int own = open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (own < 0)
        own = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (own < 0)
        return;
    dup2(own, target);
    close(own);
}
