#ifndef VELDRAN_PLATFORM_LINUX_HEADLESS_KEYS_H
#define VELDRAN_PLATFORM_LINUX_HEADLESS_KEYS_H

#include <stdint.h>

#include <string>

// Empty when standard input can give keystrokes; otherwise one line saying
// why not (a directory, say), for before anything starts.
std::string headless_input_problem();

// Keystrokes from standard input, one byte each: the byte is the character
// code (0x00 for a key without one).  Returns false at the end of input; an
// ending signal, or a read that fails, finishes veldran from here.
bool read_headless_key(uint16_t& key);

#endif
