#include "terminal/terminal_frame.h"

namespace {

const char hide_cursor[] = "\x1b[?25l";
const char show_cursor[] = "\x1b[?25h";
const char clear_in_normal_colours[] = "\x1b[0m\x1b[2J";

// A cursor move costs six to eight bytes, so a short run of unchanged cells
// between two changes is cheaper to write again than to jump over.
const int gap_worth_rewriting = 4;

// The display holds code page 437 bytes; the program writes only ASCII.
// Other codes show as one narrow character each, so the columns never move.
char shown_character(uint8_t character)
{
    if (character >= 0x20 && character < 0x7F)
        return static_cast<char>(character);
    if (character == 0x00 || character == 0xFF)  // blank in code page 437
        return ' ';
    return '?';
}

bool same_cell(const display_cell& a, const display_cell& b)
{
    return a.character == b.character && a.attribute == b.attribute;
}

// ECMA-48 CUP; rows and columns count from 1 there.
void move_to(std::string& frame, int row, int column)
{
    frame += "\x1b[";
    frame += std::to_string(row + 1);
    frame += ';';
    frame += std::to_string(column + 1);
    frame += 'H';
}

void hide_cursor_once(shown_screen& shown, std::string& frame)
{
    // Drawing moves the terminal's cursor around; hidden, it does not flicker.
    if (shown.cursor_visible)
        frame += hide_cursor;
    shown.cursor_visible = false;
}

void draw_everything(shown_screen& shown, const text_display& display, int visible_rows,
                     int visible_columns, std::string& frame)
{
    frame += hide_cursor;
    frame += clear_in_normal_colours;
    shown.cursor_visible = false;
    for (int row = 0; row < visible_rows; ++row) {
        int end = visible_columns;
        while (end > 0 && shown_character(display.cells[row][end - 1].character) == ' ')
            --end;
        if (end == 0)
            continue;
        move_to(frame, row, 0);
        for (int column = 0; column < end; ++column)
            frame += shown_character(display.cells[row][column].character);
    }
    for (int row = 0; row < display_rows; ++row)
        for (int column = 0; column < display_columns; ++column)
            shown.cells[row][column] = display.cells[row][column];
    shown.notices_drawn = 0;
}

void draw_changes(shown_screen& shown, const text_display& display, int visible_rows,
                  int visible_columns, std::string& frame)
{
    for (int row = 0; row < visible_rows; ++row) {
        const display_cell* now = display.cells[row];
        display_cell* before = shown.cells[row];
        int column = 0;
        while (column < visible_columns) {
            if (same_cell(now[column], before[column])) {
                ++column;
                continue;
            }
            // A run of changes, taking in short gaps of unchanged cells.
            int end = column + 1;
            for (int next = end; next < visible_columns && next - end < gap_worth_rewriting; ++next)
                if (!same_cell(now[next], before[next]))
                    end = next + 1;
            hide_cursor_once(shown, frame);
            move_to(frame, row, column);
            for (; column < end; ++column) {
                frame += shown_character(now[column].character);
                before[column] = now[column];
            }
        }
    }
}

void draw_new_notices(shown_screen& shown, std::vector<held_notice>& notices, int rows,
                      int columns, std::string& frame)
{
    for (; shown.notices_drawn < notices.size(); ++shown.notices_drawn) {
        int row = display_rows + static_cast<int>(shown.notices_drawn);
        if (row >= rows)
            return;
        held_notice& notice = notices[shown.notices_drawn];
        hide_cursor_once(shown, frame);
        move_to(frame, row, 0);
        size_t fits = notice.text.size() < static_cast<size_t>(columns) ? notice.text.size()
                                                                        : static_cast<size_t>(columns);
        for (size_t index = 0; index < fits; ++index)
            frame += shown_character(static_cast<uint8_t>(notice.text[index]));
        if (fits == notice.text.size())
            notice.seen = true;
    }
}

}  // namespace

void build_frame(shown_screen& shown, const text_display& display,
                 std::vector<held_notice>& notices, int rows, int columns, std::string& frame)
{
    int visible_rows = rows < display_rows ? rows : display_rows;
    int visible_columns = columns < display_columns ? columns : display_columns;
    if (visible_rows < 0)
        visible_rows = 0;
    if (visible_columns < 0)
        visible_columns = 0;
    size_t start = frame.size();

    if (!shown.valid || shown.rows != rows || shown.columns != columns) {
        draw_everything(shown, display, visible_rows, visible_columns, frame);
        shown.valid = true;
        shown.rows = rows;
        shown.columns = columns;
    } else {
        draw_changes(shown, display, visible_rows, visible_columns, frame);
    }
    draw_new_notices(shown, notices, rows, columns, frame);

    // The terminal's cursor stands for the emulated one; where the terminal
    // is too small to show that cell, it shows no cursor at all.
    bool cursor_fits = display.cursor_row < visible_rows && display.cursor_column < visible_columns;
    if (!cursor_fits) {
        if (shown.cursor_visible)
            frame += hide_cursor;
        shown.cursor_visible = false;
        return;
    }
    if (frame.size() != start || !shown.cursor_visible || shown.cursor_row != display.cursor_row ||
        shown.cursor_column != display.cursor_column)
        move_to(frame, display.cursor_row, display.cursor_column);
    if (!shown.cursor_visible)
        frame += show_cursor;
    shown.cursor_visible = true;
    shown.cursor_row = display.cursor_row;
    shown.cursor_column = display.cursor_column;
}
