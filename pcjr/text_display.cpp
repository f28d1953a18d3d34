#include "pcjr/text_display.h"

namespace {

const uint8_t blank_character = ' ';
const uint8_t normal_attribute = 7;

void touch(text_display& display)
{
    ++display.generation;
}

void scroll_up(text_display& display)
{
    for (int row = 1; row < display_rows; ++row)
        for (int column = 0; column < display_columns; ++column)
            display.cells[row - 1][column] = display.cells[row][column];
    // The BIOS fills the new row with the attribute found at the cursor.
    uint8_t fill = display.cells[display_rows - 1][display.cursor_column].attribute;
    for (int column = 0; column < display_columns; ++column)
        display.cells[display_rows - 1][column] = {blank_character, fill};
}

void line_feed(text_display& display)
{
    if (display.cursor_row == display_rows - 1)
        scroll_up(display);
    else
        ++display.cursor_row;
}

}  // namespace

void display_set_mode(text_display& display, uint8_t /*mode*/)
{
    for (auto& row : display.cells)
        for (auto& cell : row)
            cell = {blank_character, normal_attribute};
    display.cursor_row = 0;
    display.cursor_column = 0;
    display.written_rows = 0;
    display.written_columns = 0;
    touch(display);
}

void display_place_cursor(text_display& display, int row, int column)
{
    display.cursor_row = row < 0 ? 0 : row >= display_rows ? display_rows - 1 : row;
    display.cursor_column = column < 0                  ? 0
                            : column >= display_columns ? display_columns - 1
                                                        : column;
    touch(display);
}

void display_teletype(text_display& display, uint8_t character)
{
    switch (character) {
    case '\r':
        display.cursor_column = 0;
        break;
    case '\n':
        line_feed(display);
        break;
    case '\b':
        if (display.cursor_column > 0)
            --display.cursor_column;
        break;
    case '\a':
        return;
    default:
        display.cells[display.cursor_row][display.cursor_column].character = character;
        if (display.written_rows <= display.cursor_row)
            display.written_rows = display.cursor_row + 1;
        if (display.written_columns <= display.cursor_column)
            display.written_columns = display.cursor_column + 1;
        if (++display.cursor_column == display_columns) {
            display.cursor_column = 0;
            line_feed(display);
        }
        break;
    }
    touch(display);
}

namespace {

char* put_number(char* out, int value)
{
    if (value >= 10)
        *out++ = static_cast<char>('0' + value / 10);
    *out++ = static_cast<char>('0' + value % 10);
    return out;
}

}  // namespace

size_t display_dump(const text_display& display, char* out)
{
    char* at = out;
    for (const auto& row : display.cells) {
        int end = display_columns;
        while (end > 0 && row[end - 1].character == blank_character)
            --end;
        for (int column = 0; column < end; ++column)
            *at++ = static_cast<char>(row[column].character);
        *at++ = '\n';
    }
    static const char label[] = "cursor ";
    for (const char* c = label; *c; ++c)
        *at++ = *c;
    at = put_number(at, display.cursor_row);
    *at++ = ' ';
    at = put_number(at, display.cursor_column);
    *at++ = '\n';
    return static_cast<size_t>(at - out);
}
