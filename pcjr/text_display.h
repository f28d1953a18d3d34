// The PCjr's 80x25 colour text display as the BIOS video service sees it:
// page 0 only, one cursor.  Pure state; nothing here draws on a real screen.
#ifndef VELDRAN_PCJR_TEXT_DISPLAY_H
#define VELDRAN_PCJR_TEXT_DISPLAY_H

#include <stddef.h>
#include <stdint.h>

const int display_rows = 25;
const int display_columns = 80;

struct display_cell {
    uint8_t character;
    uint8_t attribute;
};

struct text_display {
    display_cell cells[display_rows][display_columns];
    int cursor_row;
    int cursor_column;
    // Bumped on every change of a cell or the cursor, so a renderer can tell
    // cheaply whether there is anything to redraw.
    uint32_t generation;
    // Rows 0 to written_rows - 1 and columns 0 to written_columns - 1 hold
    // every cell a character was written to since the last mode set (where
    // a scroll moved it, too), so a view may show that part alone; 0 and 0
    // while nothing was.
    int written_rows;
    int written_columns;
};

// Mode 3 (and any other mode, which this display treats as 3): every cell a
// space with attribute 7, cursor at 0,0, nothing written.
void display_set_mode(text_display& display, uint8_t mode);
// Rows and columns outside the screen are held at its edge.
void display_place_cursor(text_display& display, int row, int column);
// BIOS teletype: CR to column 0, LF down a row, backspace left (not past
// column 0, nothing erased), bell shows nothing; other characters are written
// at the cursor keeping the cell's attribute, wrapping after column 79 and
// scrolling the screen up from the bottom row.
void display_teletype(text_display& display, uint8_t character);

// The screen as text: 25 lines with trailing spaces removed, then
// "cursor ROW COLUMN".  Each line ends in "\n".  Writes at most
// display_dump_bytes into `out` (no terminating zero) and returns how many.
const size_t display_dump_bytes = display_rows * (display_columns + 1) + sizeof "cursor 24 79\n";
size_t display_dump(const text_display& display, char* out);

#endif
