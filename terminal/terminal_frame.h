// The emulated display drawn on a real terminal: builds the bytes of one
// frame from what the terminal shows now and what the display holds.  Pure:
// the caller writes the frame (once) and supplies the terminal's size.
//
// The 80x25 display sits at the terminal's top-left, one cell per cell, in
// the terminal's normal colours.  A smaller terminal shows what fits.
//
// A status line (the note sounding) goes on the row straight below the
// display, when the terminal has one, cut to the terminal's width.  With no
// row below the display but 24 rows or 25 (80x24, the size most terminals
// open at), it takes the terminal's last row instead while the program
// leaves that row blank and its cursor off it, drawn faint so that it reads
// apart from the program's text; it gives the row back to the program the
// frame the program writes there, and to a notice that has no other room
// (see below).  With fewer rows, or when it has given its row away, the
// note goes in the terminal's title instead ("veldran: A4 440.4 Hz").
//
// Host notices (one line of text each, oldest first) never cover a cell the
// program has written, nor the status line.  They go on the terminal's
// bottom rows that are free: rows below the display other than the status
// line's, and bottom rows of the display that are blank and hold no cursor
// (on an 80x24 terminal showing the help screen, the rows under it, above
// the status line).  Each is wrapped at spaces to the terminal's width, the
// latest ones that fit are shown (above the status line when they do not
// fit below it, so that line does not split one in two), and they give way
// as soon as the program writes on a row they took.  When the latest does
// not fit whole beside a status line inside the display, the status line
// gives up its row to it.  The latest notice also goes in the terminal's
// title, after the note when the title names it, and is seen at any size.
// A title veldran no longer needs is given back (XTWINOPS 23;2 then 22;2,
// to keep it saved for the way out); where the terminal keeps no stack of
// titles it reads "veldran".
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
// last the normal screen with the cursor restored.  Before the saved title
// comes back, OSC 2 clears the one veldran may have set, which is all a
// terminal without a stack of titles can do: a note named there long ago
// would mislead.
const char terminal_enter_sequence[] = "\x1b[?1049h\x1b[0m\x1b[3 q\x1b[22;2t";
const char terminal_leave_sequence[] =
    "\x1b[<u\x1b[0m\x1b[0 q\x1b[?25h\x1b]2;\a\x1b[23;2t\x1b[?1049l";

// One row of notice text as drawn.
struct notice_line {
    int row;
    std::string text;
};

// What the terminal shows, as far as veldran has drawn it.
struct shown_screen {
    bool valid;  // false: unknown, the next frame redraws everything
    int rows;    // terminal size the frame was drawn for
    int columns;
    display_cell cells[display_rows][display_columns];
    int cursor_row;
    int cursor_column;
    bool cursor_visible;
    std::vector<notice_line> notice_lines;  // on the terminal now
    std::string status_line;                // as drawn; empty: none
    int status_row;                         // where it is drawn, when it is
    std::string title;                      // as veldran set it; empty: the terminal's own
    bool title_known;                       // false: set it again, whatever it is to be
};

// What the terminal is to show: the display, the status line (empty: none),
// the note as the title names it when no row shows the status line, and the
// notices.
struct frame_content {
    const text_display& display;
    const std::string& status;
    const std::string& note;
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

// The note alone, as the title names it: "A4 440.4 Hz", "silent".
std::string sounding_note_name(const sounding_note& note);

#endif
