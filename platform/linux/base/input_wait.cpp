#include "platform/linux/base/input_wait.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

wait_outcome wait_for_input(signal_watch& signals, int fd, int timeout_ms, int* signal,
                            const waiting_outputs& outputs, int other_fd)
{
    for (;;) {
        // poll() passes over a descriptor of -1 (no input, no signal pipe,
        // no stop held).
        const int first_output = 4;
        struct pollfd watched[first_output + waiting_outputs::most] = {
            {fd, POLLIN, 0},
            {signals.noted_fd(), POLLIN, 0},
            {signals.held_stop_fd(), POLLIN, 0},
            {other_fd, POLLIN, 0}};
        for (int index = 0; index < outputs.count; ++index)
            watched[first_output + index] = {outputs.fds[index], POLLOUT, 0};
        int ready = poll(watched, static_cast<nfds_t>(first_output + outputs.count), timeout_ms);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return wait_outcome::input_ready;  // let the caller's read() report it
        if (ready == 0)
            return wait_outcome::timed_out;
        bool waking = false;
        if ((watched[1].revents & POLLIN) && signals.take_noted(signal, &waking))
            return waking ? wait_outcome::woken : wait_outcome::ending_signal;
        // Readable while a stop is held; answering it lets it through.
        if (watched[2].revents & POLLIN) {
            *signal = SIGTSTP;
            return wait_outcome::woken;
        }
        // A hang-up with bytes still unread (a pipe whose writer is done)
        // is ready: the reads see those bytes, then the end.
        if (watched[0].revents & POLLIN)
            return wait_outcome::input_ready;
        if (watched[0].revents & (POLLHUP | POLLERR | POLLNVAL))
            return wait_outcome::input_gone;
        if (watched[3].revents)
            return wait_outcome::other_keys;
        for (int index = 0; index < outputs.count; ++index)
            if (watched[first_output + index].revents)
                return wait_outcome::output_ready;
        return wait_outcome::input_ready;
    }
}
