#include "platform/linux/front_end/keyboard_host.h"

wait_outcome wait_for_user(signal_watch& signals, keyboard_host& host, int timeout_ms, int* signal,
                           waiting_outputs outputs, int keyboard_fd)
{
    host.add_waiting_outputs(outputs);
    other_keys_wait other = host.other_keys();
    // Keys whose time has come go first: a keyboard that never pauses
    // would otherwise always be ready before them.
    if (other.due_ms == 0 && host.take_other_keys(false))
        return wait_outcome::other_keys;
    if (other.due_ms >= 0 && (timeout_ms < 0 || other.due_ms < timeout_ms))
        timeout_ms = other.due_ms;
    wait_outcome outcome =
        wait_for_input(signals, keyboard_fd, timeout_ms, signal, outputs, other.fd);
    if (outcome == wait_outcome::ending_signal)
        host.end_by_signal(*signal);
    if (outcome == wait_outcome::other_keys || outcome == wait_outcome::timed_out) {
        if (host.take_other_keys(outcome == wait_outcome::other_keys))
            return wait_outcome::other_keys;
        if (outcome == wait_outcome::other_keys)
            return wait_outcome::timed_out;  // read, and nothing for the keyboard in it
    }
    return outcome;
}
