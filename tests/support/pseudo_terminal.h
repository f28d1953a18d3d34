// A pseudo-terminal for a program under test, with the test as the
// terminal: the program gets the terminal side as its standard input and
// output, the test reads what it draws and types on the other (the master),
// as a terminal emulator does.
#ifndef VELDRAN_TESTS_PSEUDO_TERMINAL_H
#define VELDRAN_TESTS_PSEUDO_TERMINAL_H

#include <string>

// A fresh terminal of rows x columns in its ordinary line mode, as a shell
// leaves it: `terminal` is the test's side (non-blocking), `program_side`
// the program's (not its controlling terminal).  Both close on exec.
// False, with neither open, when one cannot be had.
bool open_pseudo_terminal(int rows, int columns, int& terminal, int& program_side);

// What the program drew since the last read, appended to `shown`, from a
// test's side opened by open_pseudo_terminal (non-blocking).
void read_terminal_output(int terminal, std::string& shown);

// Reads into `shown` until `text` is among it; false once timeout_seconds
// have passed without it.
bool wait_to_see_on_terminal(int terminal, std::string& shown, const std::string& text,
                             double timeout_seconds);

// Types `bytes` at the program; false if the terminal took fewer of them.
bool type_on_terminal(int terminal, const std::string& bytes);

// A fresh pseudo-terminal of columns x rows; its master end (blocking), or
// -1.  Its terminal side is at ptsname(master), for a program that opens
// it itself.
int open_pseudo_terminal_master(int columns, int rows);

// Sets the terminal's size, as a terminal window being resized does (its
// foreground process group gets SIGWINCH).
void resize_pseudo_terminal(int master, int columns, int rows);

// Reads what the program draws until `text` is among it; false when the
// time runs out or the terminal has gone first.
bool read_until_text(int master, const std::string& text, double timeout_seconds);

#endif
