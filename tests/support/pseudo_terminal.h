// A pseudo-terminal for a program under test, seen from its other end (the
// master), as a terminal emulator sees it.
#ifndef VELDRAN_TESTS_PSEUDO_TERMINAL_H
#define VELDRAN_TESTS_PSEUDO_TERMINAL_H

#include <string>

// A fresh pseudo-terminal of columns x rows; its master end, or -1.  Its
// terminal side is at ptsname(master).
int open_pseudo_terminal(int columns, int rows);

// Sets the terminal's size, as a terminal window being resized does (its
// foreground process group gets SIGWINCH).
void resize_pseudo_terminal(int master, int columns, int rows);

// Reads what the program draws until `text` is among it; false when the
// time runs out or the terminal has gone first.
bool read_until_text(int master, const std::string& text, double timeout_seconds);

#endif
