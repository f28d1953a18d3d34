// The user's terminal taken over and given back: its modes (raw while
// veldran holds it), the alternate screen, and job control (a stop gives
// the shell its terminal back; the continue takes it again).  Giving back is
// async-signal-safe, so the crash guard can do it too.
#ifndef VELDRAN_PLATFORM_LINUX_TTY_TERMINAL_MODES_H
#define VELDRAN_PLATFORM_LINUX_TTY_TERMINAL_MODES_H

#include <stddef.h>

#include "platform/linux/base/errors.h"
#include "platform/linux/tty/terminal_output.h"

// Whether veldran can take over this terminal: standard input and output
// are terminals, their modes can be read (and are kept, to give back), and
// the terminal can place its cursor.
setup_result check_terminal();

// Veldran's modes and screen on the terminal (and, with key_flags, the
// kitty keyboard flags pushed, a sequence of kitty_keys.h): the one way in,
// at start and after a stop, which give_terminal_back undoes whole.  Does
// nothing while veldran holds the terminal already.
void take_terminal(const char* key_flags);

// The terminal as it was before veldran.  Async-signal-safe, and does
// nothing the second time.
void give_terminal_back();

// A stop veldran was asked for (SIGTSTP): the shell gets its terminal back
// while veldran is stopped, and veldran takes it again when continued.
// Nothing, if a SIGCONT came after the SIGTSTP: the last of them wins.
void stop_with_the_terminal_back(const char* key_flags);

// Continued after a stop veldran did not see (SIGSTOP): the shell may have
// set its own modes meanwhile.
void take_modes_again();

#endif
