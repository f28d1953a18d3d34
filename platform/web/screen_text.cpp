#include "platform/web/screen_text.h"

void write_screen_text(const text_display& display, char* out)
{
    for (const auto& row : display.cells) {
        for (const display_cell& cell : row)
            *out++ = cell.character >= 0x20 && cell.character < 0x7F ? static_cast<char>(cell.character) : ' ';
        *out++ = '\n';
    }
}

int rows_in_use(const text_display& display)
{
    return display.written_rows > display.cursor_row ? display.written_rows : display.cursor_row + 1;
}

int columns_in_use(const text_display& display)
{
    return display.written_columns > display.cursor_column ? display.written_columns : display.cursor_column + 1;
}
