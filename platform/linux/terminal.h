// The terminal front end: the emulated display drawn full screen in the
// user's terminal, and the terminal's keys as the keyboard.  The thin
// adapter over the pure key decoder and frame builder.
#ifndef VELDRAN_PLATFORM_LINUX_TERMINAL_H
#define VELDRAN_PLATFORM_LINUX_TERMINAL_H

#include <stdint.h>

#include <string>

#include "pcjr/text_display.h"
#include "terminal/key_layouts.h"

// Empty when veldran can take over this terminal; otherwise one line saying
// why not.
std::string terminal_problem();

// Raw mode, alternate screen, host notices held for the screen, resize,
// stop (SIGTSTP: the terminal goes back first, and is taken again on
// SIGCONT) and crash handling, and the display to show.  Adds the exit step that puts the
// terminal back as it was; a crash signal puts it back too, then ends
// veldran as the signal would.
//
// Keys: keys_by_position asks the terminal to report where each key sits and
// hands over the US key there (or, where the terminal cannot, says so once
// and hands keys over as typed); otherwise each key goes through layout's
// table (key_layout::typed: as typed).
void start_terminal(const text_display& display, bool keys_by_position, key_layout layout);

// The key source: redraws what changed, then waits for the next key.  When
// the terminal hangs up it does not return: veldran finishes and ends by
// SIGHUP.
bool read_terminal_key(uint16_t& key);

#endif
