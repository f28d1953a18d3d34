#include "platform/linux/headless/headless_keys.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool readable_now(int fd)
{
    struct pollfd watched = {fd, POLLIN, 0};
    return fd >= 0 && poll(&watched, 1, 0) > 0;
}

}  // namespace

// Standard input ready, and the host's other source too: it goes first,
// every other time, so that neither of two sources that never pause holds
// the other back.
bool headless_keys::other_goes_first(uint16_t& key)
{
    if (other_went_first_) {
        other_went_first_ = false;
        return false;
    }
    if (!readable_now(host_.other_keys().fd) || !host_.take_other_keys(true) ||
        !host_.next_other_key(key))
        return false;
    other_went_first_ = true;
    return true;
}

bool headless_keys::refill(uint16_t& key)
{
    for (;;) {
        host_.run_idle_step();
        int signal = 0;
        wait_outcome outcome = wait_for_user(signals_, host_, idle_interval_ms, &signal);
        if (outcome == wait_outcome::other_keys && host_.next_other_key(key))
            return true;
        if (outcome == wait_outcome::other_keys || outcome == wait_outcome::timed_out ||
            outcome == wait_outcome::output_ready)
            continue;
        if (outcome == wait_outcome::input_ready && other_goes_first(key))
            return true;
        ssize_t got = read(STDIN_FILENO, pending_, sizeof pending_);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            // Nothing now; after a hang-up or an error nothing ever will
            // be, and waiting again would return at once, for ever.
            if (outcome == wait_outcome::input_gone)
                return false;
            continue;
        }
        if (got < 0) {
            notices_.post(std::string("cannot read standard input: ") + strerror(errno));
            host_.end_with(exit_status::write_or_read_error);
        }
        if (got == 0)
            return false;
        pending_count_ = got;
        pending_next_ = 1;
        key = pending_[0];
        return true;
    }
}

setup_result headless_keys::check() const
{
    struct stat input;
    if (fstat(STDIN_FILENO, &input) == 0 && S_ISDIR(input.st_mode))
        return failed(std::string("cannot read standard input: ") + strerror(EISDIR) +
                      "; give veldran its keystrokes on standard input");
    int mode = fcntl(STDIN_FILENO, F_GETFL);
    if (mode >= 0 && (mode & O_ACCMODE) == O_WRONLY)
        return failed(std::string("cannot read standard input: ") + strerror(EBADF) +
                      " (it is open for writing only)");
    return succeeded();
}

bool headless_keys::read_key(uint16_t& key)
{
    if (pending_next_ == pending_count_) {
        if (host_.next_other_key(key))
            return true;
        return refill(key);
    }
    key = pending_[pending_next_++];
    return true;
}
