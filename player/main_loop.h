#ifndef VELDRAN_MAIN_LOOP_H
#define VELDRAN_MAIN_LOOP_H

// Start-up, then the key loop.  Never returns: ESC ends the program through
// exit_program with return code 0.
[[noreturn]] void run_keyboard();

#endif
