// Frames applied to a model terminal: what it shows must be the display,
// drawn with as little as has changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/terminal_frame.h"
#include "tests/support/help_screen.h"

namespace {

// Just enough of a VT100 to run frames on: cursor moves, clearing, text,
// cursor visibility.  Anything else in a frame fails the test, and so does
// text that would run past the right edge (it would wrap on a real
// terminal and shift everything after it).
struct model_terminal {
    int rows, columns;
    std::vector<std::string> lines;
    int row = 0, column = 0;
    bool cursor_visible = true;

    model_terminal(int rows_, int columns_)
        : rows(rows_), columns(columns_), lines(rows_, std::string(columns_, ' '))
    {
    }

    void run(const std::string& frame)
    {
        for (size_t at = 0; at < frame.size(); ++at) {
            char byte = frame[at];
            if (byte != '\x1b') {
                ASSERT_GE(byte, ' ') << "control byte in frame";
                ASSERT_LT(column, columns) << "text runs past the right edge";
                ASSERT_LT(row, rows) << "text below the bottom";
                lines[row][column++] = byte;
                continue;
            }
            ASSERT_LT(at + 1, frame.size());
            ASSERT_EQ(frame[at + 1], '[');
            size_t final_at = frame.find_first_of("HJKmhl", at + 2);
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
        } else if (final == 'm' && parameters == "0") {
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
    std::vector<held_notice> notices;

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

    std::string frame_for(int rows, int columns)
    {
        std::string frame;
        build_frame(shown, display, notices, rows, columns, frame);
        return frame;
    }

    // The display's rows as the terminal should show them, clipped to it.
    void expect_shows_display(const model_terminal& terminal)
    {
        for (int row = 0; row < terminal.rows && row < display_rows; ++row) {
            std::string expected;
            for (int column = 0; column < terminal.columns && column < display_columns; ++column)
                expected += static_cast<char>(display.cells[row][column].character);
            EXPECT_EQ(terminal.lines[row].substr(0, expected.size()), expected) << "row " << row;
        }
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
    notices.push_back({"plays silently", false});
    model_terminal terminal(27, 80);
    terminal.run(frame_for(27, 80));
    EXPECT_EQ(terminal.lines[25].substr(0, 15), "plays silently ");
    EXPECT_TRUE(notices[0].seen);
    EXPECT_EQ(terminal.row, 8) << "the cursor goes back to the display";
    EXPECT_EQ(terminal.column, 13);

    notices.push_back({"second", false});
    notices.push_back({"third, with no row left", false});
    terminal.run(frame_for(27, 80));
    EXPECT_EQ(terminal.lines[26].substr(0, 7), "second ");
    EXPECT_TRUE(notices[1].seen);
    EXPECT_FALSE(notices[2].seen);
}

TEST_F(frame_test, notices_wait_while_there_is_no_room)
{
    notices.push_back({"plays silently", false});
    model_terminal small(24, 80);
    small.run(frame_for(24, 80));
    EXPECT_FALSE(notices[0].seen);
    expect_shows_display(small);

    model_terminal tall(26, 80);
    tall.run(frame_for(26, 80));
    EXPECT_EQ(tall.lines[25].substr(0, 14), "plays silently");
    EXPECT_TRUE(notices[0].seen);
}

TEST_F(frame_test, a_notice_too_wide_is_cut_and_not_seen_whole)
{
    notices.push_back({std::string(30, 'n'), false});
    model_terminal terminal(26, 20);
    terminal.run(frame_for(26, 20));
    EXPECT_EQ(terminal.lines[25], std::string(20, 'n'));
    EXPECT_FALSE(notices[0].seen);
}

}  // namespace
