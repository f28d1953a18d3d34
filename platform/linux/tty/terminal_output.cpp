#include "platform/linux/tty/terminal_output.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include "platform/linux/base/descriptor_writes.h"
#include "platform/linux/base/paced_output.h"

namespace {

// The crash guard gives the terminal back through them too (see host.h).
paced_output terminal_bytes;
// Standard output's flags before veldran made it non-blocking, where the
// terminal has no description of veldran's own; -1: its flags are untouched.
volatile sig_atomic_t standard_output_flags = -1;
volatile sig_atomic_t stalled = 0;

// A terminal cancels the escape sequence it is in the middle of on CAN.
const char cancel_sequence[] = "\x18";

}  // namespace

void hold_terminal_output()
{
    if (terminal_bytes.fd() < 0) {
        char path[sizeof "/proc/self/fd/" + 3 * sizeof(int)];
        snprintf(path, sizeof path, "/proc/self/fd/%d", STDOUT_FILENO);
        int own = open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (own >= 0 && isatty(own)) {
            terminal_bytes.open(own);
            return;
        }
        if (own >= 0)
            close(own);
    } else if (terminal_bytes.fd() != STDOUT_FILENO) {
        return;
    }
    int flags = fcntl(STDOUT_FILENO, F_GETFL);
    if (flags < 0 || standard_output_flags >= 0)
        return;
    standard_output_flags = flags;
    terminal_bytes.open(STDOUT_FILENO);
}

void write_to_terminal(const char* bytes, size_t count)
{
    // Before veldran holds the terminal (a question asked at start) nothing
    // would send what waits, so it goes at once.
    if (terminal_bytes.fd() < 0) {
        write_all(STDOUT_FILENO, bytes, count, terminal_give_back_patience_ms);
        return;
    }
    terminal_bytes.add(bytes, count);
    terminal_bytes.send();
}

void send_terminal_output()
{
    terminal_bytes.send();
}

int terminal_output_waiting_fd()
{
    return terminal_bytes.waiting() > 0 && terminal_bytes.failure() == 0 ? terminal_bytes.fd() : -1;
}

void release_terminal_output(const char* bytes, size_t count)
{
    int fd = terminal_bytes.fd();
    if (fd < 0)
        fd = STDOUT_FILENO;
    bool sent = false;
    if (terminal_bytes.send_waiting(terminal_give_back_patience_ms)) {
        sent = write_patiently(fd, bytes, count, terminal_give_back_patience_ms) == count;
    } else if (terminal_bytes.failure() == 0) {
        // A terminal that has taken nothing for so long reads nothing: a
        // try is all it gets.
        write_patiently(fd, cancel_sequence, sizeof cancel_sequence - 1, 0);
        write_patiently(fd, bytes, count, 0);
    }
    stalled = !sent && terminal_bytes.failure() == 0;
    terminal_bytes.drop_waiting();
    int flags = standard_output_flags;
    if (flags >= 0) {
        standard_output_flags = -1;
        fcntl(STDOUT_FILENO, F_SETFL, flags);
    }
}

bool terminal_output_stalled()
{
    return stalled;
}
