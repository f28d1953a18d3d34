// The emulated display behaves as the BIOS teletype service does.
#include <gtest/gtest.h>

#include <string>

#include "pcjr/text_display.h"

namespace {

// googletest builds a new fixture object for each test, so no cell, attribute or cursor position
// carries over from one test to another; within a test the display keeps its state until the next
// mode set.
class display_test : public testing::Test {
protected:
    void SetUp() override { display_set_mode(display, 3); }

    void type(const std::string& text)
    {
        for (char c : text)
            display_teletype(display, static_cast<uint8_t>(c));
    }

    std::string row(int r) const
    {
        std::string text;
        for (const display_cell& cell : display.cells[r])
            text += static_cast<char>(cell.character);
        // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is
        // empty. Trailing spaces that were typed are trimmed too, so a test can't see them through
        // this.
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }

    text_display display{};
};

TEST_F(display_test, mode_change_clears_every_cell_and_homes_the_cursor)
{
    type("dirty");
    // Stored straight into the last cell, with a different attribute, so a mode set that cleared
    // only what the teletype had written would fail here.
    display.cells[24][79] = {'x', 0x1F};
    display_set_mode(display, 3);
    for (const auto& cells : display.cells)
        for (const display_cell& cell : cells)
            ASSERT_TRUE(cell.character == ' ' && cell.attribute == 7);
    EXPECT_EQ(display.cursor_row, 0);
    EXPECT_EQ(display.cursor_column, 0);
}

// The part of the screen a view must show: every cell written, however the
// cursor moved, and no more; a mode set starts it afresh.
TEST_F(display_test, written_part_holds_every_cell_written_since_the_mode_set)
{
    struct written_case {
        const char* text;
        int rows;
        int columns;
    };
    // Both extents are the furthest zero-based position written, plus one. In the fifth case f
    // lands in column 5 and y in row 1, giving 2 rows and 6 columns; the backspaces take nothing
    // back. Spaces count as written, while CR and LF alone write no cell.
    const written_case cases[] = {
        {"", 0, 0},         {"\r\n\r\n", 0, 0},           {"a", 1, 1},
        {"\r\n  ab", 2, 4}, {"abcdef\r\nxy\b\b\b", 2, 6}, {"\n\n\n\n\nq\r\nlonger line", 7, 11},
        {"   ", 1, 3},
    };
    for (const written_case& c : cases) {
        display_set_mode(display, 3);
        type(c.text);
        EXPECT_EQ(display.written_rows, c.rows) << c.text;
        EXPECT_EQ(display.written_columns, c.columns) << c.text;
    }
    // No mode set comes first, so the extents grow from the last case's 1 by 3.
    display_place_cursor(display, 20, 70);
    type("z");
    EXPECT_EQ(display.written_rows, 21);
    EXPECT_EQ(display.written_columns, 71);
    // Writing the last cell also scrolls the screen; the extents must stay at the full 25 by 80.
    display_place_cursor(display, 24, 79);
    type("w");
    EXPECT_EQ(display.written_rows, 25);
    EXPECT_EQ(display.written_columns, 80);
    display_set_mode(display, 3);
    EXPECT_EQ(display.written_rows, 0);
    EXPECT_EQ(display.written_columns, 0);
}

TEST_F(display_test, control_characters_move_the_cursor_as_the_bios_does)
{
    // A line feed keeps the column: after abc the cursor is in column 3, so X lands at row 1,
    // column 3 and leaves the cursor in column 4.
    struct control_case {
        std::string typed;
        const char* row0;
        const char* row1;
        int cursor_row, cursor_column;
    } cases[] = {
        {"abc\rX", "Xbc", "", 0, 1},
        {"abc\nX", "abc", "   X", 1, 4},
        {"abc\r\nX", "abc", "X", 1, 1},
        {"abc\bX", "abX", "", 0, 3},  // backspace moves back without erasing
        {"\b\bX", "X", "", 0, 1},     // and stops at column 0
        {"ab\aX", "abX", "", 0, 3},   // bell shows nothing
    };
    for (const control_case& c : cases) {
        display_set_mode(display, 3);
        type(c.typed);
        EXPECT_EQ(row(0), c.row0) << testing::PrintToString(c.typed);
        EXPECT_EQ(row(1), c.row1) << testing::PrintToString(c.typed);
        EXPECT_EQ(display.cursor_row, c.cursor_row);
        EXPECT_EQ(display.cursor_column, c.cursor_column);
    }
}

TEST_F(display_test, writing_past_column_79_wraps_to_the_next_row)
{
    type(std::string(80, 'a') + "b");
    EXPECT_EQ(row(0), std::string(80, 'a'));
    EXPECT_EQ(row(1), "b");
    EXPECT_EQ(display.cursor_row, 1);
    EXPECT_EQ(display.cursor_column, 1);
}

TEST_F(display_test, line_feed_on_the_bottom_row_scrolls_up)
{
    // The last row gets no line end, so all 25 rows fill without a scroll and the line feed typed
    // next causes exactly one.
    for (int r = 0; r < 25; ++r)
        type("line" + std::to_string(r) + (r < 24 ? "\r\n" : ""));
    type("\r\nnew");
    EXPECT_EQ(row(0), "line1");
    EXPECT_EQ(row(23), "line24");
    EXPECT_EQ(row(24), "new");
    EXPECT_EQ(display.cursor_row, 24);
}

TEST_F(display_test, wrap_on_the_last_cell_scrolls_up)
{
    display_place_cursor(display, 24, 79);
    // The scroll comes with z itself, not with a character after it, so z is already on row 23.
    type("z");
    EXPECT_EQ(row(23), std::string(79, ' ') + "z");
    EXPECT_EQ(row(24), "");
    EXPECT_EQ(display.cursor_row, 24);
    EXPECT_EQ(display.cursor_column, 0);
}

// The BIOS blanks the row a scroll brings in with the attribute at the
// cursor, after the cursor has gone to column 0 when the scroll comes from a
// wrap; everything else keeps its attribute as it moves up.
TEST_F(display_test, a_row_scrolled_in_takes_the_attribute_at_the_cursor)
{
    struct scroll_case {
        const char* how;
        int cursor_column;
        std::string typed;
        int fill;  // expected on the new bottom row
    } cases[] = {
        {"line feed", 5, "\n", 0x1E},
        {"wrap", 79, "z", 0x4F},
    };
    for (const scroll_case& c : cases) {
        display_set_mode(display, 3);
        for (int column = 0; column < display_columns; ++column) {
            // The two rows get different attributes so that each can be recognised after moving up
            // one row.
            display.cells[23][column].attribute = 0x17;
            display.cells[24][column].attribute = 0x70;
        }
        display.cells[24][0].attribute = 0x4F;
        display.cells[24][5].attribute = 0x1E;
        display_place_cursor(display, 24, c.cursor_column);
        type(c.typed);
        for (int column = 0; column < display_columns; ++column) {
            // Old row 24 as painted above. In the wrap case column 79 still expects 0x70, so
            // writing z must leave the cell's attribute alone.
            int moved_up = column == 0 ? 0x4F : column == 5 ? 0x1E : 0x70;
            std::string where = std::string(c.how) + ", column " + std::to_string(column);
            ASSERT_EQ(int(display.cells[22][column].attribute), 0x17) << where;
            ASSERT_EQ(int(display.cells[23][column].attribute), moved_up) << where;
            ASSERT_EQ(int(display.cells[24][column].attribute), c.fill) << where;
            ASSERT_EQ(display.cells[24][column].character, ' ') << where;
        }
    }
}

TEST_F(display_test, cursor_placement_is_held_on_the_screen)
{
    display_place_cursor(display, 200, 200);
    EXPECT_EQ(display.cursor_row, 24);
    EXPECT_EQ(display.cursor_column, 79);
    display_place_cursor(display, 8, 10);
    type("+1 ");
    EXPECT_EQ(row(8), "          +1");
}

TEST_F(display_test, dump_trims_rows_and_ends_with_the_cursor)
{
    type("\r\n  hi  ");
    // Row 0 gives one bare line end and rows 2 to 24 give 23. The cursor stands at column 6, since
    // the two trimmed spaces still moved it.
    std::string expected = "\n  hi\n" + std::string(23, '\n') + "cursor 1 6\n";
    char dumped[display_dump_bytes];
    EXPECT_EQ(std::string(dumped, display_dump(display, dumped)), expected);
}

}  // namespace
