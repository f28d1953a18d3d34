#include "platform/linux/headless_keys.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/keyboard.h"
#include "platform/linux/notices.h"
#include "platform/linux/shutdown.h"

namespace {

unsigned char pending[4096];
ssize_t pending_count = 0;
ssize_t pending_next = 0;

bool refill()
{
    for (;;) {
        run_idle_steps();
        int signal = 0;
        wait_outcome outcome = wait_for_input(STDIN_FILENO, idle_interval_ms, &signal);
        if (outcome == wait_outcome::ending_signal)
            finish_and_die_by_signal(signal);
        if (outcome == wait_outcome::timed_out)
            continue;
        ssize_t got = read(STDIN_FILENO, pending, sizeof pending);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            // Nothing now; after a hang-up or an error nothing ever will
            // be, and waiting again would return at once, for ever.
            if (outcome == wait_outcome::input_gone)
                return false;
            continue;
        }
        if (got < 0) {
            host_notice((std::string("cannot read standard input: ") + strerror(errno)).c_str());
            finish_and_exit(1);
        }
        if (got == 0)
            return false;
        pending_count = got;
        pending_next = 0;
        return true;
    }
}

}  // namespace

std::string headless_input_problem()
{
    struct stat input;
    if (fstat(STDIN_FILENO, &input) == 0 && S_ISDIR(input.st_mode))
        return std::string("cannot read standard input: ") + strerror(EISDIR) +
               "; give veldran its keystrokes on standard input";
    int mode = fcntl(STDIN_FILENO, F_GETFL);
    if (mode >= 0 && (mode & O_ACCMODE) == O_WRONLY)
        return std::string("cannot read standard input: ") + strerror(EBADF) +
               " (it is open for writing only)";
    return "";
}

bool read_headless_key(uint16_t& key)
{
    if (pending_next == pending_count && !refill())
        return false;
    key = pending[pending_next++];
    return true;
}
