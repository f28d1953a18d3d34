// What veldran writes to the user's terminal, through a description of the
// terminal of veldran's own made non-blocking, so that a terminal that stops
// reading (a stalled ssh link, a terminal window that hangs) never holds
// veldran up: what the terminal has not taken waits, in order, and goes as
// it reads.  Where the terminal cannot be opened again (another user's
// terminal), standard output itself is made non-blocking while veldran holds
// the terminal and set back whenever veldran gives it back.
#ifndef VELDRAN_PLATFORM_LINUX_TTY_TERMINAL_OUTPUT_H
#define VELDRAN_PLATFORM_LINUX_TTY_TERMINAL_OUTPUT_H

#include <stddef.h>

// How long giving the terminal back waits for a terminal that takes nothing.
const int terminal_give_back_patience_ms = 200;

// The terminal's own description, the first time (standard output must be
// the terminal); then, and again after a stop, non-blocking.
void hold_terminal_output();

// Kept, in order, and sent as far as the terminal takes it now; before
// hold_terminal_output, written at once, waiting for the terminal as long
// as it takes something at least every terminal_give_back_patience_ms.
void write_to_terminal(const char* bytes, size_t count);
// What waits, as far as the terminal takes it now.
void send_terminal_output();
// The descriptor while bytes wait for the terminal, else -1 (also once
// writing to it has failed: it has gone).
int terminal_output_waiting_fd();

// What waits, then `bytes`, waiting for the terminal as long as it takes
// something at least every terminal_give_back_patience_ms; standard output's
// flags as they were.  A frame the terminal took only part of is cancelled
// before `bytes`, so they never become part of its escape sequence.  For
// giving the terminal back; async-signal-safe.
void release_terminal_output(const char* bytes, size_t count);
// The last release left something unsent: the terminal has stopped reading.
bool terminal_output_stalled();

#endif
