#include "terminal/terminal_frame.h"

namespace {

const char hide_cursor[] = "\x1b[?25l";
const char show_cursor[] = "\x1b[?25h";
const char clear_in_normal_colours[] = "\x1b[0m\x1b[2J";
const char erase_to_end_of_line[] = "\x1b[K";
// SGR 2 and back: the status line inside the display, faint, so that it
// reads apart from the program's own text.
const char faint[] = "\x1b[2m";
const char normal_intensity[] = "\x1b[0m";

// The shortest terminal whose last row the status line may take when no
// row is left below the display: 80x24, the size most terminals open at.
// Shorter, the title names the note.
const int least_rows_for_status_inside = 24;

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

// Whether `lines` has one on this row (with this text, unless null).
bool holds_line(const std::vector<notice_line>& lines, int row, const std::string* text)
{
    for (const notice_line& line : lines)
        if (line.row == row && (!text || line.text == *text))
            return true;
    return false;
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
    shown.notice_lines.clear();  // cleared with the rest
    shown.status_line.clear();
    shown.status_row = -1;
    shown.title_known = false;  // the title may be another's by now, or still ours
}

// Rows in `notice_rows`, and the status line's row, are blank on the
// display and show a notice or the status line: their cells are taken as
// drawn, under it.
void draw_changes(shown_screen& shown, const text_display& display, int visible_rows,
                  int visible_columns, const std::vector<notice_line>& notice_rows, int status_row,
                  std::string& frame)
{
    for (int row = 0; row < visible_rows; ++row) {
        const display_cell* now = display.cells[row];
        display_cell* before = shown.cells[row];
        if (row == status_row || holds_line(notice_rows, row, nullptr)) {
            for (int column = 0; column < display_columns; ++column)
                before[column] = now[column];
            continue;
        }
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

bool row_is_blank(const text_display& display, int row, int visible_columns)
{
    for (int column = 0; column < visible_columns; ++column)
        if (shown_character(display.cells[row][column].character) != ' ')
            return false;
    return true;
}

// Rows of the display the program has not written on (and has not put its
// cursor on) are free for notices as long as they stay that way.
bool row_free_for_notices(const text_display& display, int row, int visible_columns)
{
    return row >= display_rows ||
           (row != display.cursor_row && row_is_blank(display, row, visible_columns));
}

// One notice as rows of at most `columns` characters, broken at the last
// space that fits where there is one.
void wrap_notice(const std::string& notice, int columns, std::vector<std::string>& lines)
{
    size_t width = static_cast<size_t>(columns);
    std::string text;
    for (char character : notice)
        text += shown_character(static_cast<uint8_t>(character));
    size_t at = 0;
    while (at < text.size()) {
        size_t end = at + width;
        if (end >= text.size()) {
            lines.push_back(text.substr(at));
            return;
        }
        size_t space = text.rfind(' ', end);
        if (space != std::string::npos && space > at) {
            lines.push_back(text.substr(at, space - at));
            at = space + 1;
        } else {
            lines.push_back(text.substr(at, width));
            at = end;
        }
    }
}

// The rows notices may take, top down: the free rows at the bottom, except
// the status line's.
std::vector<int> rows_for_notices(const text_display& display, int rows, int visible_columns,
                                  int status_row)
{
    int top = rows;
    while (top > 0 &&
           (top - 1 == status_row || row_free_for_notices(display, top - 1, visible_columns)))
        --top;
    std::vector<int> free_rows;
    for (int row = top; row < rows; ++row)
        if (row != status_row)
            free_rows.push_back(row);
    return free_rows;
}

// Where the notices go on this frame: the latest that fit whole in the free
// rows at the bottom (or, when even the latest does not, its first lines),
// straight below the display (and its status line) when they fit there,
// else just above the status line, else against the bottom.
std::vector<notice_line> place_notices(const text_display& display,
                                       const std::vector<std::string>& notices, int rows,
                                       int columns, int visible_columns, int status_row)
{
    std::vector<notice_line> placed;
    if (rows <= 0 || columns <= 0)
        return placed;
    std::vector<int> free_rows = rows_for_notices(display, rows, visible_columns, status_row);
    size_t room = free_rows.size();
    std::vector<std::string> lines;
    for (size_t index = notices.size(); index > 0 && lines.size() < room; --index) {
        std::vector<std::string> own;
        wrap_notice(notices[index - 1], columns, own);
        if (lines.size() + own.size() > room) {
            if (lines.empty())
                lines.assign(own.begin(), own.begin() + static_cast<std::ptrdiff_t>(room));
            break;
        }
        lines.insert(lines.begin(), own.begin(), own.end());
    }
    size_t below_display = 0;
    for (int row : free_rows)
        below_display += row >= display_rows ? 1 : 0;
    size_t in_display = room - below_display;
    // Too many for the rows below the status line, they go against it from
    // above where they fit: a notice's lines split by the status line would
    // read as two notices with a note in between.
    size_t first = room - lines.size();
    if (lines.size() <= below_display)
        first = in_display;
    else if (status_row >= 0 && lines.size() <= in_display)
        first = in_display - lines.size();
    for (size_t index = 0; index < lines.size(); ++index)
        placed.push_back({free_rows[first + index], lines[index]});
    return placed;
}

// Notice lines that have gone, or moved, are erased before the display is
// drawn, so a row given back to the program shows only what it wrote.
void erase_old_notices(shown_screen& shown, const std::vector<notice_line>& wanted,
                       std::string& frame)
{
    for (const notice_line& line : shown.notice_lines) {
        if (holds_line(wanted, line.row, nullptr))
            continue;  // drawn over below
        hide_cursor_once(shown, frame);
        move_to(frame, line.row, 0);
        frame += erase_to_end_of_line;
    }
}

void draw_new_notices(shown_screen& shown, const std::vector<notice_line>& wanted, int columns,
                      std::string& frame)
{
    for (const notice_line& line : wanted) {
        if (holds_line(shown.notice_lines, line.row, &line.text))
            continue;
        hide_cursor_once(shown, frame);
        move_to(frame, line.row, 0);
        frame += line.text;
        if (line.text.size() < static_cast<size_t>(columns))
            frame += erase_to_end_of_line;
    }
    shown.notice_lines = wanted;
}

// The status line's row this frame, or -1: below the display when there is
// a row there; else the last row, when the terminal is tall enough and the
// program leaves that row as free as notices need it, and no notice needs
// it more (the latest, wrapped, does not fit whole in the other free rows).
int place_status_line(const text_display& display, const frame_content& content, int rows,
                      int columns, int visible_columns)
{
    if (content.status.empty() || columns <= 0)
        return -1;
    if (rows > display_rows)
        return display_rows;
    int last = rows - 1;
    if (rows < least_rows_for_status_inside ||
        !row_free_for_notices(display, last, visible_columns))
        return -1;
    if (!content.notices.empty()) {
        std::vector<std::string> latest;
        wrap_notice(content.notices.back(), columns, latest);
        if (latest.size() > rows_for_notices(display, rows, visible_columns, last).size())
            return -1;
    }
    return last;
}

// The status line drawn before it moved or went: erased, before the display
// is drawn, so a row given back to the program shows only what it wrote.
void erase_old_status_line(shown_screen& shown, int status_row, std::string& frame)
{
    if (shown.status_row < 0 || shown.status_row == status_row)
        return;
    hide_cursor_once(shown, frame);
    move_to(frame, shown.status_row, 0);
    frame += erase_to_end_of_line;
    shown.status_line.clear();
    shown.status_row = -1;
}

void draw_status_line(shown_screen& shown, const std::string& status, int status_row, int columns,
                      std::string& frame)
{
    std::string line;
    if (status_row >= 0)
        for (size_t at = 0; at < status.size() && at < static_cast<size_t>(columns); ++at)
            line += shown_character(static_cast<uint8_t>(status[at]));
    if (line.empty() || (line == shown.status_line && status_row == shown.status_row))
        return;
    hide_cursor_once(shown, frame);
    move_to(frame, status_row, 0);
    bool inside_display = status_row < display_rows;
    if (inside_display)
        frame += faint;
    frame += line;
    if (inside_display)
        frame += normal_intensity;
    if (line.size() < static_cast<size_t>(columns))
        frame += erase_to_end_of_line;
    shown.status_line = line;
    shown.status_row = status_row;
}

// The title: the note when no row shows the status line, and the latest
// notice, after the note when both are there.  With neither, the
// terminal's own title once more.
void set_title(shown_screen& shown, const frame_content& content, bool note_in_title,
               std::string& frame)
{
    std::string words = note_in_title ? content.note : "";
    if (!content.notices.empty())
        words += (words.empty() ? "" : " | ") + content.notices.back();
    std::string title;
    if (!words.empty()) {
        title = "veldran: ";
        for (char character : words)
            title += shown_character(static_cast<uint8_t>(character));
    }
    if (shown.title_known && title == shown.title)
        return;
    // OSC 2, ended by BEL, which more terminals take than ST.
    if (title.empty())
        frame += "\x1b]2;veldran\a\x1b[23;2t\x1b[22;2t";
    else
        frame += "\x1b]2;" + title + '\a';
    shown.title = title;
    shown.title_known = true;
}

}  // namespace

void build_frame(shown_screen& shown, const frame_content& content, int rows, int columns,
                 std::string& frame)
{
    const text_display& display = content.display;
    const std::vector<std::string>& notices = content.notices;
    int visible_rows = rows < display_rows ? rows : display_rows;
    int visible_columns = columns < display_columns ? columns : display_columns;
    if (visible_rows < 0)
        visible_rows = 0;
    if (visible_columns < 0)
        visible_columns = 0;
    size_t start = frame.size();
    int status_row = place_status_line(display, content, rows, columns, visible_columns);
    std::vector<notice_line> wanted =
        place_notices(display, notices, rows, columns, visible_columns, status_row);

    if (!shown.valid || shown.rows != rows || shown.columns != columns) {
        draw_everything(shown, display, visible_rows, visible_columns, frame);
        shown.valid = true;
        shown.rows = rows;
        shown.columns = columns;
    } else {
        erase_old_notices(shown, wanted, frame);
        erase_old_status_line(shown, status_row, frame);
        draw_changes(shown, display, visible_rows, visible_columns, wanted, status_row, frame);
    }
    // The status line before the notices: one may take its row when it goes.
    draw_status_line(shown, content.status, status_row, columns, frame);
    draw_new_notices(shown, wanted, columns, frame);
    set_title(shown, content, status_row < 0 && !content.status.empty(), frame);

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

std::string sounding_note_name(const sounding_note& note)
{
    char name[note_name_bytes];
    name_note(sounding_divider(note), name);
    return name;
}

std::string note_status_line(const sounding_note& note)
{
    // Two columns in, as the help screen's rows are; the hint stays put
    // whatever the name's length ("silent" to "A#4 466.1 Hz" and beyond).
    const size_t hint_column = 20;
    std::string line = "  " + sounding_note_name(note);
    line.resize(line.size() < hint_column - 1 ? hint_column : line.size() + 1, ' ');
    line += octave_keys_hint;
    return line;
}
