#include "platform/web/screen_text.h"

void write_screen_text(const text_display& display, char* out)
{
    for (const auto& row : display.cells) {
        for (const display_cell& cell : row)
            *out++ = cell.character >= 0x20 && cell.character < 0x7F ? static_cast<char>(cell.character) : ' ';
        *out++ = '\n';
    }
}
