// platform.h's keyboard, way out and pauses on Linux, and the work done
// while the program waits for a key.
#ifndef VELDRAN_PLATFORM_LINUX_KEYBOARD_H
#define VELDRAN_PLATFORM_LINUX_KEYBOARD_H

#include <stdint.h>

// A front end's keyboard: stores the next keystroke (scan code high byte,
// character code low byte) and returns true, or returns false when the input
// has ended for good.  While it waits it calls run_idle_steps at least every
// idle_interval_ms.
using key_source = bool (*)(uint16_t& key);
void use_key_source(key_source source);

// Work that must not wait for the next key but must never come between two
// port writes of one keystroke (bringing recordings up to now, flushing the
// trace): it runs only while the program waits for a key.
const int idle_interval_ms = 250;
void add_idle_step(void (*step)());
void run_idle_steps();

#endif
