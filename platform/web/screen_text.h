// The text screen as the page shows it, shared by the page's module and the
// build's first-screen writer so that the first paint and the running
// program draw the same characters.
#ifndef VELDRAN_PLATFORM_WEB_SCREEN_TEXT_H
#define VELDRAN_PLATFORM_WEB_SCREEN_TEXT_H

#include <stddef.h>
#include <stdint.h>

#include "pcjr/sound/midi_pitch.h"
#include "pcjr/text_display.h"

const size_t screen_text_bytes = display_rows * (display_columns + 1);

// 25 lines of 80 characters, each ended by "\n" (no terminating zero); what
// is not printable ASCII shows as a space, as in the terminal.
void write_screen_text(const text_display& display, char* out);

// The part in use, which an upright phone shows alone: rows and columns
// from 0 that hold every cell written since the mode set and the cursor;
// 1 to 25 rows, 1 to 80 columns.
int rows_in_use(const text_display& display);
int columns_in_use(const text_display& display);

// The note ("A4") an upper-case letter key plays at the octave in force,
// by the program's own note table and octave, NUL-ended; "" for a key that
// plays none.  The page names its on-screen keys so.
void name_key_note(uint8_t key, char (&text)[midi_note_name_bytes]);

#endif
