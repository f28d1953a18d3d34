// The emulated display drawn on a real terminal: builds the bytes of one
// frame from what the terminal shows now and what the display holds.  Pure:
// the caller writes the frame (once) and supplies the terminal's size.
//
// The 80x25 display sits at the terminal's top-left, one cell per cell, in
// the terminal's normal colours.  A smaller terminal shows what fits.  Host
// notices go on the rows below the display when the terminal has them.
#ifndef VELDRAN_TERMINAL_TERMINAL_FRAME_H
#define VELDRAN_TERMINAL_TERMINAL_FRAME_H

#include <string>
#include <vector>

#include "pcjr/text_display.h"

// ECMA-48 and DEC private modes that every terminal emulator in use speaks
// (xterm and its descendants, VTE, kitty, tmux, screen, the Linux console);
// one that lacks a mode skips the sequence whole.  Entering: alternate
// screen (DEC mode 1049, which also saves the cursor), normal colours (SGR
// 0), a blinking underline cursor like the PCjr's (DECSCUSR 3).  Leaving:
// the kitty keyboard flags popped (key_positions_pop_sequence: on the
// alternate screen that stack is veldran's, and other terminals ignore it),
// normal colours, the user's own cursor shape (DECSCUSR 0), cursor shown
// (DEC mode 25), normal screen with the cursor restored.
const char terminal_enter_sequence[] = "\x1b[?1049h\x1b[0m\x1b[3 q";
const char terminal_leave_sequence[] = "\x1b[<u\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1049l";

struct held_notice {
    std::string text;
    bool seen;   // drawn whole on the terminal at least once
};

// What the terminal shows, as far as veldran has drawn it.
struct shown_screen {
    bool valid;            // false: unknown, the next frame redraws everything
    int rows;              // terminal size the frame was drawn for
    int columns;
    display_cell cells[display_rows][display_columns];
    int cursor_row;
    int cursor_column;
    bool cursor_visible;
    size_t notices_drawn;
};

// Appends to frame what brings the terminal from `shown` to `display` and
// the notices, for a terminal of rows x columns, and updates `shown`.  Only
// cells that differ are drawn, unless shown is invalid or the size changed.
// Leaves frame as it was when nothing differs.
void build_frame(shown_screen& shown, const text_display& display,
                 std::vector<held_notice>& notices, int rows, int columns, std::string& frame);

#endif
