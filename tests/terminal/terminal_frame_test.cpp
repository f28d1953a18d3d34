// Frames applied to a model terminal: what it shows must be the display,
// drawn with as little as has changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/terminal_frame.h"
#include "tests/support/help_screen.h"

namespace {

// Just enough of a VT100 to run frames on: cursor moves, clearing, erasing
// to the end of a line, text (faint or not), cursor visibility, the window
// title and its stack (holding the user's title, as veldran's start leaves
// it).  Anything
// else in a frame fails the test, and so does text that would run past the
// right edge (it would wrap on a real terminal and shift everything after
// it).
struct model_terminal {
    int rows, columns;
    std::vector<std::string> lines;
    int row = 0, column = 0;
    std::vector<std::vector<bool>> faint_cells;
    bool faint = false;
    bool cursor_visible = true;
    std::string title = "the user's title";
    std::vector<std::string> titles_saved = {title};

    model_terminal(int rows_, int columns_)
        : rows(rows_),
          columns(columns_),
          lines(rows_, std::string(columns_, ' ')),
          faint_cells(rows_, std::vector<bool>(columns_, false))
    {
    }

    // Every character on the row faint, or none.
    bool row_is_faint(int on_row) const
    {
        for (int at = 0; at < columns; ++at)
            if (lines[on_row][at] != ' ' && !faint_cells[on_row][at])
                return false;
        return true;
    }
    bool faint_in_row(int on_row) const
    {
        for (int at = 0; at < columns; ++at)
            if (lines[on_row][at] != ' ' && faint_cells[on_row][at])
                return true;
        return false;
    }

    void run(const std::string& frame)
    {
        for (size_t at = 0; at < frame.size(); ++at) {
            char byte = frame[at];
            if (byte != '\x1b') {
                ASSERT_GE(byte, ' ') << "control byte in frame";
                ASSERT_LT(column, columns) << "text runs past the right edge";
                ASSERT_LT(row, rows) << "text below the bottom";
                faint_cells[row][column] = faint;
                lines[row][column++] = byte;
                continue;
            }
            ASSERT_LT(at + 1, frame.size());
            if (frame[at + 1] == ']') {
                size_t end = frame.find('\a', at);
                ASSERT_NE(end, std::string::npos) << "OSC without its BEL";
                std::string osc = frame.substr(at + 2, end - at - 2);
                ASSERT_EQ(osc.substr(0, 2), "2;") << "an OSC other than the title";
                title = osc.substr(2);
                at = end;
                continue;
            }
            ASSERT_EQ(frame[at + 1], '[');
            size_t final_at = frame.find_first_of("HJKmhlt", at + 2);
            ASSERT_NE(final_at, std::string::npos);
            std::string parameters = frame.substr(at + 2, final_at - at - 2);
            command(parameters, frame[final_at]);
            at = final_at;
        }
    }

    void command(const std::string& parameters, char final)
    {
        if (final == 'H') {
            int to_row = 1, to_column = 1;
            ASSERT_EQ(sscanf(parameters.c_str(), "%d;%d", &to_row, &to_column), 2);
            ASSERT_GE(to_row, 1);
            ASSERT_GE(to_column, 1);
            ASSERT_LE(to_row, rows) << "cursor placed below the terminal";
            ASSERT_LE(to_column, columns) << "cursor placed right of the terminal";
            row = to_row - 1;
            column = to_column - 1;
        } else if (final == 'J' && parameters == "2") {
            for (std::string& line : lines)
                line.assign(columns, ' ');
            for (std::vector<bool>& cells : faint_cells)
                cells.assign(columns, false);
        } else if (final == 'K' && parameters.empty()) {
            lines[row].replace(column, std::string::npos, columns - column, ' ');
            for (int at = column; at < columns; ++at)
                faint_cells[row][at] = false;
        } else if (final == 'm' && (parameters == "0" || parameters == "2")) {
            faint = parameters == "2";
        } else if (final == 't' && parameters == "22;2") {
            titles_saved.push_back(title);
        } else if (final == 't' && parameters == "23;2") {
            ASSERT_FALSE(titles_saved.empty()) << "a title given back that was never saved";
            title = titles_saved.back();
            titles_saved.pop_back();
        } else if ((final == 'h' || final == 'l') && parameters == "?25") {
            cursor_visible = final == 'h';
        } else {
            FAIL() << "unexpected sequence ESC [ " << parameters << final;
        }
    }
};

struct frame_test : testing::Test {
    text_display display = {};
    shown_screen shown = {};
    std::string status;
    std::string note;
    std::vector<std::string> notices;

    void SetUp() override
    {
        display_set_mode(display, 3);
        std::vector<std::string> rows = expected_screen_rows("+0");
        for (int row = 0; row < display_rows; ++row) {
            display_place_cursor(display, row, 0);
            write_text(rows[row].c_str());
        }
        display_place_cursor(display, indicator_row, indicator_column + 3);
    }

    void write_text(const char* text)
    {
        for (; *text; ++text)
            display_teletype(display, static_cast<uint8_t>(*text));
    }

    // Text at a place, the cursor then back behind the indicator.
    void write_at(int row, int column, const char* text)
    {
        display_place_cursor(display, row, column);
        write_text(text);
        display_place_cursor(display, indicator_row, indicator_column + 3);
    }

    std::string frame_for(int rows, int columns)
    {
        std::string frame;
        build_frame(shown, {display, status, note, notices}, rows, columns, frame);
        return frame;
    }

    // The display's rows as the terminal should show them, clipped to it,
    // but for one row that may show something else.
    void expect_shows_display(const model_terminal& terminal, int except_row = -1)
    {
        for (int row = 0; row < terminal.rows && row < display_rows; ++row) {
            if (row == except_row)
                continue;
            std::string expected;
            for (int column = 0; column < terminal.columns && column < display_columns; ++column)
                expected += static_cast<char>(display.cells[row][column].character);
            EXPECT_EQ(terminal.lines[row].substr(0, expected.size()), expected) << "row " << row;
        }
    }

    // Every cell the program wrote is on the terminal, whatever else is.
    void expect_program_cells_shown(const model_terminal& terminal)
    {
        for (int row = 0; row < terminal.rows && row < display_rows; ++row)
            for (int column = 0; column < terminal.columns && column < display_columns; ++column) {
                char written = static_cast<char>(display.cells[row][column].character);
                if (written != ' ') {
                    EXPECT_EQ(terminal.lines[row][column], written)
                        << "row " << row << " column " << column;
                }
            }
    }

    std::string trimmed_line(const model_terminal& terminal, int row)
    {
        std::string line = terminal.lines[row];
        return line.erase(line.find_last_not_of(' ') + 1);
    }
};

TEST_F(frame_test, first_frame_draws_the_display_and_places_the_cursor)
{
    model_terminal terminal(24, 80);
    terminal.run(frame_for(24, 80));
    expect_shows_display(terminal);
    std::string indicator_line = expected_screen_rows("+0")[indicator_row];
    EXPECT_EQ(terminal.lines[8].substr(0, indicator_line.size()), indicator_line);
    EXPECT_EQ(terminal.row, 8);
    EXPECT_EQ(terminal.column, 13);
    EXPECT_TRUE(terminal.cursor_visible);
}

TEST_F(frame_test, nothing_changed_writes_nothing)
{
    frame_for(24, 80);
    EXPECT_EQ(frame_for(24, 80), "");
}

TEST_F(frame_test, a_changed_indicator_redraws_only_its_cells)
{
    model_terminal terminal(24, 80);
    terminal.run(frame_for(24, 80));
    display_place_cursor(display, 8, 10);
    write_text("-1 ");
    std::string frame = frame_for(24, 80);
    // Hide the cursor, one move, two characters, move the cursor, show it.
    EXPECT_EQ(frame, "\x1b[?25l\x1b[9;11H-1\x1b[9;14H\x1b[?25h");
    terminal.run(frame);
    expect_shows_display(terminal);
}

TEST_F(frame_test, a_moved_cursor_only_moves_the_cursor)
{
    frame_for(24, 80);
    display_place_cursor(display, 2, 5);
    EXPECT_EQ(frame_for(24, 80), "\x1b[3;6H");
}

TEST_F(frame_test, scattered_changes_end_up_on_the_terminal)
{
    model_terminal terminal(25, 80);
    terminal.run(frame_for(25, 80));
    const int edits[][2] = {{0, 0}, {0, 79}, {24, 0}, {24, 79}, {5, 10}, {5, 13}, {5, 40}, {12, 2}};
    char next = 'a';
    for (const auto& edit : edits) {
        display_place_cursor(display, edit[0], edit[1]);
        write_text(std::string(1, next++).c_str());
    }
    display_place_cursor(display, 24, 78);
    terminal.run(frame_for(25, 80));
    expect_shows_display(terminal);
    EXPECT_EQ(terminal.row, 24);
    EXPECT_EQ(terminal.column, 78);
}

TEST_F(frame_test, a_small_terminal_shows_what_fits_and_hides_a_cursor_outside)
{
    model_terminal terminal(6, 20);
    terminal.run(frame_for(6, 20));
    expect_shows_display(terminal);
    EXPECT_FALSE(terminal.cursor_visible) << "the cursor's cell, row 8, is not on this terminal";

    display_place_cursor(display, 1, 0);
    write_text("VELDRAN, a keyboard for the PCjr");
    display_place_cursor(display, 2, 4);
    terminal.run(frame_for(6, 20));
    expect_shows_display(terminal);
    EXPECT_TRUE(terminal.cursor_visible);
    EXPECT_EQ(terminal.row, 2);
    EXPECT_EQ(terminal.column, 4);
}

TEST_F(frame_test, a_new_size_redraws_everything)
{
    frame_for(6, 20);
    model_terminal terminal(24, 80);
    terminal.run(frame_for(24, 80));
    expect_shows_display(terminal);
    EXPECT_TRUE(terminal.cursor_visible);
}

TEST_F(frame_test, an_invalid_shown_screen_redraws_everything)
{
    frame_for(24, 80);
    shown.valid = false;
    model_terminal terminal(24, 80);
    terminal.lines[3] = std::string(80, '#');  // what the terminal showed instead
    terminal.run(frame_for(24, 80));
    expect_shows_display(terminal);
}

TEST_F(frame_test, characters_outside_ascii_keep_to_their_cells)
{
    display_place_cursor(display, 3, 0);
    write_text("\x01\xb0\x7f\xff|");
    model_terminal terminal(24, 80);
    terminal.run(frame_for(24, 80));
    EXPECT_EQ(terminal.lines[3].substr(0, 6), "??? | ");
}

TEST_F(frame_test, notices_go_below_the_display_when_there_is_room)
{
    notices.push_back("plays silently");
    model_terminal terminal(27, 80);
    terminal.run(frame_for(27, 80));
    expect_shows_display(terminal);
    EXPECT_EQ(trimmed_line(terminal, 25), "plays silently");
    EXPECT_EQ(terminal.row, 8) << "the cursor goes back to the display";
    EXPECT_EQ(terminal.column, 13);

    notices.push_back("second");
    terminal.run(frame_for(27, 80));
    EXPECT_EQ(trimmed_line(terminal, 25), "plays silently");
    EXPECT_EQ(trimmed_line(terminal, 26), "second");
}

TEST_F(frame_test, more_notices_than_rows_below_use_the_blank_rows_above)
{
    notices = {"first", "second", "third"};
    model_terminal terminal(26, 80);
    terminal.run(frame_for(26, 80));
    expect_program_cells_shown(terminal);
    EXPECT_EQ(trimmed_line(terminal, 23), "first");
    EXPECT_EQ(trimmed_line(terminal, 24), "second");
    EXPECT_EQ(trimmed_line(terminal, 25), "third");
}

// 80x24 has no row below the display: the blank rows under the help screen
// take the notice, and the title carries it too.
TEST_F(frame_test, on_80x24_a_notice_takes_the_bottom_row)
{
    model_terminal terminal(24, 80);
    terminal.run(frame_for(24, 80));
    notices.push_back("playing silently: no audio device");
    std::string frame = frame_for(24, 80);
    terminal.run(frame);
    expect_program_cells_shown(terminal);
    EXPECT_EQ(trimmed_line(terminal, 23), "playing silently: no audio device");
    EXPECT_EQ(terminal.title, "veldran: playing silently: no audio device");
    EXPECT_EQ(terminal.row, 8);
    EXPECT_EQ(terminal.column, 13);
    EXPECT_TRUE(terminal.cursor_visible);
    EXPECT_EQ(frame_for(24, 80), "") << "nothing changed, nothing drawn, title not set again";
}

TEST_F(frame_test, a_long_notice_wraps_at_spaces_and_is_not_cut_on_a_wide_terminal)
{
    std::string words = "playing silently: no audio device (SDL: ALSA: Couldn't open audio device: "
                        "No such file or directory)";
    notices.push_back(words);
    model_terminal narrow(24, 80);
    narrow.run(frame_for(24, 80));
    expect_program_cells_shown(narrow);
    EXPECT_EQ(trimmed_line(narrow, 22) + " " + trimmed_line(narrow, 23), words);
    EXPECT_EQ(narrow.title, "veldran: " + words);

    shown = {};
    model_terminal wide(24, 132);
    wide.run(frame_for(24, 132));
    EXPECT_EQ(trimmed_line(wide, 23), words);
    EXPECT_EQ(trimmed_line(wide, 22), "");
}

TEST_F(frame_test, a_word_longer_than_the_width_is_broken_where_it_must)
{
    notices.push_back(std::string(30, 'n'));
    model_terminal terminal(26, 20);
    terminal.run(frame_for(26, 20));
    EXPECT_EQ(terminal.lines[24], std::string(20, 'n'));
    EXPECT_EQ(trimmed_line(terminal, 25), std::string(10, 'n'));
}

// The program writes on the row a notice took: the notice goes, and what the
// program wrote shows whole; once the row is blank again the notice is back.
TEST_F(frame_test, a_notice_gives_way_to_the_program)
{
    notices.push_back("playing silently");
    model_terminal terminal(24, 80);
    terminal.run(frame_for(24, 80));
    ASSERT_EQ(trimmed_line(terminal, 23), "playing silently");

    display_place_cursor(display, 23, 2);
    write_text("ab");
    display_place_cursor(display, 8, 13);
    terminal.run(frame_for(24, 80));
    expect_shows_display(terminal);
    EXPECT_EQ(trimmed_line(terminal, 23), "  ab");
    EXPECT_EQ(trimmed_line(terminal, 22), "") << "no blank row at the bottom, so no notice row";

    display_place_cursor(display, 23, 2);
    write_text("  ");
    display_place_cursor(display, 8, 13);
    terminal.run(frame_for(24, 80));
    EXPECT_EQ(trimmed_line(terminal, 23), "playing silently");
    expect_program_cells_shown(terminal);

    // A change that leaves the row blank leaves the notice alone.
    display.cells[23][3].attribute = 0x70;
    ++display.generation;
    terminal.run(frame_for(24, 80));
    EXPECT_EQ(trimmed_line(terminal, 23), "playing silently");
}

TEST_F(frame_test, a_notice_longer_than_the_free_rows_shows_its_start)
{
    for (int row = 10; row < 23; ++row) {
        display_place_cursor(display, row, 0);
        write_text("x");
    }
    display_place_cursor(display, 8, 13);
    notices.push_back("the first words of it, " + std::string(60, '.') + " and the rest");
    model_terminal terminal(24, 80);
    terminal.run(frame_for(24, 80));
    expect_program_cells_shown(terminal);
    EXPECT_EQ(trimmed_line(terminal, 23), "the first words of it,");
}

// Changes elsewhere, new notices, a resize: at no point does a notice cover
// what the program wrote.
TEST_F(frame_test, notices_never_cover_the_program)
{
    model_terminal terminal(24, 80);
    terminal.run(frame_for(24, 80));
    const char* lines[] = {"a first notice", "a second, longer notice that takes two rows at this "
                                             "width because it goes on and on and on"};
    for (int step = 0; step < 12; ++step) {
        if (step == 2 || step == 5)
            notices.push_back(lines[step == 2 ? 0 : 1]);
        // The program writes further down the screen each step.
        display_place_cursor(display, 10 + step + step / 2, step * 3);
        write_text("written");
        display_place_cursor(display, 8, 13);
        terminal.run(frame_for(24, 80));
        expect_program_cells_shown(terminal);
        for (int row = 0; row < 24; ++row)
            if (trimmed_line(terminal, row).find("notice") != std::string::npos) {
                for (int column = 0; column < 80; ++column)
                    EXPECT_EQ(display.cells[row][column].character, ' ')
                        << "notice on row " << row << " at step " << step;
            }
    }
    model_terminal resized(24, 100);
    resized.run(frame_for(24, 100));
    expect_program_cells_shown(resized);
}

// The status line takes the row below the display, and alone redraws when
// it changes; the notices go below it and stay.
TEST_F(frame_test, the_status_line_goes_below_the_display_and_notices_below_it)
{
    status = "  A4 440.4 Hz       Z lower, X higher";
    notices.push_back("plays silently");
    model_terminal terminal(30, 80);
    terminal.run(frame_for(30, 80));
    expect_shows_display(terminal);
    EXPECT_EQ(trimmed_line(terminal, 25), status);
    EXPECT_EQ(trimmed_line(terminal, 26), "plays silently");
    EXPECT_EQ(terminal.row, 8);
    EXPECT_EQ(terminal.column, 13);

    status = "  silent            Z lower, X higher";
    std::string frame = frame_for(30, 80);
    EXPECT_EQ(frame, "\x1b[?25l\x1b[26;1H" + status + "\x1b[K\x1b[9;14H\x1b[?25h");
    terminal.run(frame);
    EXPECT_EQ(trimmed_line(terminal, 25), status);
    EXPECT_EQ(trimmed_line(terminal, 26), "plays silently");
    EXPECT_EQ(frame_for(30, 80), "") << "the same status again draws nothing";

    status.clear();
    terminal.run(frame_for(30, 80));
    EXPECT_EQ(trimmed_line(terminal, 25), "plays silently") << "no status: the row is the notices'";
    EXPECT_EQ(trimmed_line(terminal, 26), "");
}

// One row below the display: the status line has it, and the notices take
// the blank rows of the display above, never the status line's row.
TEST_F(frame_test, with_one_row_below_notices_share_the_rows_without_hiding_the_status)
{
    status = "  A4 440.4 Hz       Z lower, X higher";
    notices = {"first", "second"};
    model_terminal terminal(26, 80);
    terminal.run(frame_for(26, 80));
    expect_program_cells_shown(terminal);
    EXPECT_EQ(trimmed_line(terminal, 23), "first");
    EXPECT_EQ(trimmed_line(terminal, 24), "second");
    EXPECT_EQ(trimmed_line(terminal, 25), status);

    notices.push_back(
        "a third, long enough to take two rows of this terminal when it wraps at its spaces "
        "like this");
    terminal.run(frame_for(26, 80));
    expect_program_cells_shown(terminal);
    EXPECT_EQ(trimmed_line(terminal, 25), status);
    EXPECT_EQ(trimmed_line(terminal, 22), "second");
}

// A few rows below the status line, too few for a notice that wraps: the
// notice reads whole, its lines on rows one after another, never split
// by the status line between them.
TEST_F(frame_test, a_wrapped_notice_is_never_split_by_the_status_line)
{
    status = "  A4 440.4 Hz       Z lower, X higher";
    const std::string notice =
        "playing silently: no audio device (SDL: ALSA: Couldn't open audio device: No "
        "such file or directory); try --audio-device list, SDL_AUDIODRIVER=sndio, or "
        "--audio none to hide this";
    for (int rows : {26, 27, 28, 29, 30}) {
        shown = {};
        notices = {notice};
        model_terminal terminal(rows, 80);
        terminal.run(frame_for(rows, 80));
        expect_program_cells_shown(terminal);
        EXPECT_EQ(trimmed_line(terminal, 25), status) << rows << " rows";
        int first = -1;
        for (int row = 0; row < rows; ++row)
            if (terminal.lines[row].rfind("playing silently", 0) == 0)
                first = row;
        ASSERT_GE(first, 0) << rows << " rows";
        std::string joined = trimmed_line(terminal, first);
        for (int row = first + 1; row < rows && row != 25 && !trimmed_line(terminal, row).empty();
             ++row)
            joined += " " + trimmed_line(terminal, row);
        EXPECT_EQ(joined, notice) << rows << " rows: the notice from row " << first;
    }
}

// No row below the display, but the 24 or 25 rows terminals open at: the
// status line takes the last row, faint, while the program leaves it blank.
// The program's rows are otherwise its own, and a new note redraws that
// line alone.
TEST_F(frame_test, without_a_row_below_the_status_line_takes_the_last_blank_row)
{
    for (int rows : {24, 25}) {
        shown = {};
        status = "  A4 440.4 Hz       Z lower, X higher";
        note = "A4 440.4 Hz";
        model_terminal terminal(rows, 80);
        terminal.run(frame_for(rows, 80));
        expect_shows_display(terminal, rows - 1);
        EXPECT_EQ(trimmed_line(terminal, rows - 1), status) << rows << " rows";
        EXPECT_TRUE(terminal.row_is_faint(rows - 1)) << rows << " rows";
        for (int row = 0; row < rows - 1; ++row)
            EXPECT_FALSE(terminal.faint_in_row(row)) << rows << " rows, row " << row;
        EXPECT_EQ(terminal.title, "the user's title");
        EXPECT_EQ(terminal.row, 8);
        EXPECT_EQ(terminal.column, 13);

        status = "  silent            Z lower, X higher";
        note = "silent";
        std::string frame = frame_for(rows, 80);
        EXPECT_EQ(frame, "\x1b[?25l\x1b[" + std::to_string(rows) + ";1H\x1b[2m" + status +
                             "\x1b[0m\x1b[K\x1b[9;14H\x1b[?25h");
        terminal.run(frame);
        EXPECT_EQ(trimmed_line(terminal, rows - 1), status);
        EXPECT_EQ(frame_for(rows, 80), "") << rows << " rows: the same note again draws nothing";
    }
}

// The program writes on the last row, or puts its cursor there: the status
// line goes at once, what the program wrote shows whole and plain, and the
// title names the note meanwhile; the row blank again, the line is back and
// the title the user's.
TEST_F(frame_test, the_status_line_inside_gives_way_to_the_program)
{
    status = "  A4 440.4 Hz       Z lower, X higher";
    note = "A4 440.4 Hz";
    model_terminal terminal(24, 80);
    terminal.run(frame_for(24, 80));
    ASSERT_EQ(trimmed_line(terminal, 23), status);

    write_at(23, 4, "ab");
    terminal.run(frame_for(24, 80));
    expect_shows_display(terminal);
    EXPECT_EQ(trimmed_line(terminal, 23), "    ab");
    EXPECT_FALSE(terminal.faint_in_row(23));
    EXPECT_EQ(terminal.title, "veldran: A4 440.4 Hz");

    write_at(23, 4, "  ");
    terminal.run(frame_for(24, 80));
    EXPECT_EQ(trimmed_line(terminal, 23), status);
    EXPECT_EQ(terminal.title, "the user's title");
    EXPECT_TRUE(terminal.titles_saved == std::vector<std::string>{"the user's title"})
        << "the title given back is still saved for the way out";

    display_place_cursor(display, 23, 0);
    terminal.run(frame_for(24, 80));
    EXPECT_EQ(trimmed_line(terminal, 23), "") << "the program's cursor is on the row";
    EXPECT_EQ(terminal.row, 23);
    EXPECT_EQ(terminal.column, 0);
}

// On 80x24 a notice goes above the status line, as it does above the row
// below a display on 80x26; only when the latest notice has no other room
// does the status line give up its row to it, and the title names the note.
TEST_F(frame_test, on_80x24_notices_go_above_the_status_line_unless_it_is_their_only_room)
{
    status = "  A4 440.4 Hz       Z lower, X higher";
    note = "A4 440.4 Hz";
    notices = {"playing silently: no audio device"};
    model_terminal terminal(24, 80);
    terminal.run(frame_for(24, 80));
    expect_program_cells_shown(terminal);
    EXPECT_EQ(trimmed_line(terminal, 22), notices[0]);
    EXPECT_FALSE(terminal.faint_in_row(22));
    EXPECT_EQ(trimmed_line(terminal, 23), status);
    EXPECT_EQ(terminal.title, "veldran: playing silently: no audio device");

    for (int row = 10; row < 23; ++row)
        write_at(row, 0, "x");
    terminal.run(frame_for(24, 80));
    expect_program_cells_shown(terminal);
    EXPECT_EQ(trimmed_line(terminal, 23), notices[0]);
    EXPECT_FALSE(terminal.faint_in_row(23));
    EXPECT_EQ(terminal.title, "veldran: A4 440.4 Hz | playing silently: no audio device");
}

// Shorter than 24 rows the last row is the display's middle: the title names
// the note instead (before the latest notice), and once the terminal is
// tall enough the note goes to the last row and the title back to the user.
TEST_F(frame_test, on_fewer_than_24_rows_the_title_names_the_note)
{
    const int sizes[][2] = {{23, 80}, {6, 30}, {1, 80}};
    for (const auto& size : sizes) {
        int rows = size[0], columns = size[1];
        shown = {};
        status = "  A4 440.4 Hz       Z lower, X higher";
        note = "A4 440.4 Hz";
        notices.clear();
        model_terminal terminal(rows, columns);
        terminal.run(frame_for(rows, columns));
        expect_shows_display(terminal);
        for (int row = 0; row < rows; ++row)
            EXPECT_EQ(terminal.lines[row].find("Hz"), std::string::npos)
                << rows << " rows, row " << row;
        EXPECT_EQ(terminal.title, "veldran: A4 440.4 Hz") << rows << " rows";

        status = "  silent            Z lower, X higher";
        note = "silent";
        terminal.run(frame_for(rows, columns));
        EXPECT_EQ(terminal.title, "veldran: silent") << rows << " rows";
        notices.push_back("plays silently");
        terminal.run(frame_for(rows, columns));
        EXPECT_EQ(terminal.title, "veldran: silent | plays silently") << rows << " rows";

        notices.clear();
        model_terminal resized(24, 80);
        resized.title = terminal.title;
        resized.titles_saved = terminal.titles_saved;
        resized.run(frame_for(24, 80));
        EXPECT_EQ(trimmed_line(resized, 23), status) << "from " << rows << " rows";
        EXPECT_EQ(resized.title, "the user's title") << "from " << rows << " rows";
    }
}

TEST_F(frame_test, the_status_line_is_cut_to_a_narrow_terminal_and_keeps_control_bytes_out)
{
    status = "  A4 440.4 Hz       Z lower, X higher\x1b]0;evil\a";
    model_terminal terminal(27, 24);
    terminal.run(frame_for(27, 24));
    EXPECT_EQ(terminal.lines[25], status.substr(0, 24));

    status = std::string(40, 's') + "\x1b]0;evil\a";
    model_terminal wide(27, 60);
    shown = {};
    wide.run(frame_for(27, 60));
    EXPECT_EQ(trimmed_line(wide, 25), std::string(40, 's') + "?]0;evil?");
}

TEST(note_status_line, names_the_note_with_the_octave_keys_at_a_fixed_column)
{
    sounding_note note;
    sounding_note_reset(note);
    EXPECT_EQ(note_status_line(note), "  silent            Z lower, X higher");
    const port_write h_at_octave_0[] = {
        {0, 0x61, 0x68}, {0, 0xC0, 0x8E}, {0, 0xC0, 0x0F}, {0, 0xC0, 0x90}};
    for (const port_write& write : h_at_octave_0)
        sounding_note_hear(note, write);
    EXPECT_EQ(note_status_line(note), "  A4 440.4 Hz       Z lower, X higher");
}

TEST_F(frame_test, no_free_row_leaves_the_notice_to_the_title)
{
    notices.push_back("plays silently");
    model_terminal terminal(6, 30);
    terminal.run(frame_for(6, 30));
    expect_shows_display(terminal);
    EXPECT_EQ(terminal.title, "veldran: plays silently");

    notices.push_back("second\x1b]0;evil\a");
    terminal.run(frame_for(6, 30));
    EXPECT_EQ(terminal.title, "veldran: second?]0;evil?")
        << "control bytes never reach the terminal";
}

}  // namespace
