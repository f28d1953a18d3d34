#include "platform/linux/headless_keys.h"

#include <errno.h>
#include <unistd.h>

#include "platform/linux/keyboard.h"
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
        if (outcome == wait_outcome::input_gone)
            return false;
        ssize_t got = read(STDIN_FILENO, pending, sizeof pending);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            return false;
        pending_count = got;
        pending_next = 0;
        return true;
    }
}

}  // namespace

bool read_headless_key(uint16_t& key)
{
    if (pending_next == pending_count && !refill())
        return false;
    key = pending[pending_next++];
    return true;
}
