#include "platform/linux/front_end/keyboard_host.h"

#include <unistd.h>

wait_outcome wait_for_user(signal_watch& signals, keyboard_host& host, int timeout_ms, int* signal,
                           waiting_outputs outputs)
{
    host.add_waiting_outputs(outputs);
    timeout_ms = host.key_wait_ms(timeout_ms);
    wait_outcome outcome = wait_for_input(signals, STDIN_FILENO, timeout_ms, signal, outputs);
    if (outcome == wait_outcome::ending_signal)
        host.end_by_signal(*signal);
    return outcome;
}
