// A pseudo-terminal for a program under test, with the test as the
// terminal: veldran gets the program's side as its standard input and
// output, the test reads what it draws and types on the other.
#ifndef VELDRAN_TESTS_PSEUDO_TERMINAL_H
#define VELDRAN_TESTS_PSEUDO_TERMINAL_H

// A fresh terminal of rows x columns in its ordinary line mode, as a shell
// leaves it: `terminal` is the test's side (non-blocking), `program_side`
// the program's (not its controlling terminal).  Both close on exec.
// False, with neither open, when one cannot be had.
bool open_pseudo_terminal(int rows, int columns, int& terminal, int& program_side);

#endif
