// The main thread's one wait: for input, an output that can take more, a
// signal, or a time.  Every wait in veldran goes through wait_for_input
// (the front ends' wait for what the user types, wait_for_user, over it).
#ifndef VELDRAN_PLATFORM_LINUX_BASE_INPUT_WAIT_H
#define VELDRAN_PLATFORM_LINUX_BASE_INPUT_WAIT_H

#include "platform/linux/base/signals.h"

// input_gone: fd hung up, failed or is not open, with nothing left to read;
// no later wait on it can be anything else, so the caller must stop waiting.
// output_ready: one of the outputs watched can take more of what waits.
// other_keys: keys beside the keyboard (a MIDI input's, a replayed take's)
// wait for host.next_other_key.
enum class wait_outcome {
    input_ready,
    input_gone,
    timed_out,
    ending_signal,
    woken,
    output_ready,
    other_keys
};

// The outputs that have bytes waiting for their reader, which a wait also
// ends for once one of them can take more (or has failed).
struct waiting_outputs {
    static const int most = 4;
    int fds[most] = {};
    int count = 0;
    void add(int fd)
    {
        if (fd >= 0 && count < most)
            fds[count++] = fd;
    }
};

// Waits until fd is readable, timeout_ms passes (-1: no limit), or an
// ending or waking signal that `signals` caught arrives, or one of
// `outputs` can be written; on a signal, its number is stored in *signal.
// fd -1: no input.  other_fd, a second input (-1: none): readable or
// hung up, it ends the wait with other_keys, after fd has had its turn.
wait_outcome wait_for_input(signal_watch& signals, int fd, int timeout_ms, int* signal,
                            const waiting_outputs& outputs = {}, int other_fd = -1);

#endif
