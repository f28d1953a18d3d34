// The emulated display drawn on a real terminal: builds the bytes of one
// frame from what the terminal shows now and what the display holds.  Pure:
// the caller writes the frame (once) and supplies the terminal's size.
//
// The 80x25 display sits at the terminal's top-left, one cell per cell, in
// the terminal's normal colours.  A smaller terminal shows what fits.
//
// A status line (the note sounding) goes on the row straight below the
// display, when the terminal has one; it is cut to the terminal's width,
// and with no row below the display it is not drawn at all.
//
// Host notices (one line of text each, oldest first) never cover a cell the
// program has written, nor the status line.  They go on the terminal's
// bottom rows that are free: rows below the display other than the status
// line's, and bottom rows of the display that are blank and hold no cursor
// (on an 80x24 terminal showing the help screen, the rows under it).  Each
// is wrapped at spaces to the terminal's width, the latest ones that fit are
// shown (above the status line when they do not fit below it, so that
// line does not split one in two), and they give way as soon as the program writes on a row they
// took.  The latest notice also goes in the terminal's title, which is seen
// at any size.
#ifndef VELDRAN_TERMINAL_TERMINAL_FRAME_H
#define VELDRAN_TERMINAL_TERMINAL_FRAME_H

#include <string>
#include <vector>

#include "pcjr/sound/sounding_note.h"
#include "pcjr/text_display.h"

// ECMA-48 and DEC private modes that every terminal emulator in use speaks
// (xterm and its descendants, VTE, kitty, tmux, screen, the Linux console);
// one that lacks a mode skips the sequence whole.  Entering: alternate
// screen (DEC mode 1049, which also saves the cursor), normal colours (SGR
// 0), a blinking underline cursor like the PCjr's (DECSCUSR 3), the window
// title saved (XTWINOPS 22;2: xterm, VTE, kitty and tmux keep a stack of
// titles).  Leaving: the kitty keyboard flags popped
// (key_positions_pop_sequence: on the alternate screen that stack is
// veldran's, and other terminals ignore it), normal colours, the user's own
// cursor shape (DECSCUSR 0), cursor shown (DEC mode 25), the saved title
// back (XTWINOPS 23;2; the title is the terminal's, not the screen's), and
// last the normal screen with the cursor restored.
const char terminal_enter_sequence[] = "\x1b[?1049h\x1b[0m\x1b[3 q\x1b[22;2t";
const char terminal_leave_sequence[] = "\x1b[<u\x1b[0m\x1b[0 q\x1b[?25h\x1b[23;2t\x1b[?1049l";

// One row of notice text as drawn.
struct notice_line {
    int row;
    std::string text;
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
    std::vector<notice_line> notice_lines;  // on the terminal now
    std::string status_line;                // as drawn below the display; empty: none
    size_t notices_in_title;                // notices there were when the title was set
};

// What the terminal is to show: the display, the status line below it
// (empty: none) and the notices.
struct frame_content {
    const text_display& display;
    const std::string& status;
    const std::vector<std::string>& notices;
};

// Appends to frame what brings the terminal from `shown` to `content`, for
// a terminal of rows x columns, and updates `shown`.  Only cells that
// differ are drawn, unless shown is invalid or the size changed.  Leaves
// frame as it was when nothing differs.
void build_frame(shown_screen& shown, const frame_content& content, int rows, int columns,
                 std::string& frame);

// The status line that names what sounds, as the page does below its
// screen: "  A4 440.4 Hz" (or "  silent") and, from column 20, the octave
// keys' hint.
std::string note_status_line(const sounding_note& note);

#endif
