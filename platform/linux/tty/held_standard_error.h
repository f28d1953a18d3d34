// Libraries (an audio driver, say) may write to standard error at any
// time; while veldran holds the terminal that output is kept in memory and
// shown once the terminal is back, so it never lands in the 80x25 area.
#ifndef VELDRAN_PLATFORM_LINUX_TTY_HELD_STANDARD_ERROR_H
#define VELDRAN_PLATFORM_LINUX_TTY_HELD_STANDARD_ERROR_H

// Only when standard error is a terminal: a file or a pipe leaves the
// screen alone anyway.  Where memory cannot be had for it, nothing is held.
void hold_standard_error();

// Standard error back where it was, with everything held written to it.
// Async-signal-safe, and does nothing the second time.
void release_standard_error();

// For a terminal that has stopped reading: standard error, if it is that
// terminal, goes to /dev/null, so that the last messages (which that
// terminal would never take) do not wait for it.  Before or after the
// release; async-signal-safe.
void stop_standard_error_blocking();

#endif
