#include "platform/web/screen_text.h"

#include "pcjr/sound/sounding_note.h"
#include "player/note_table.h"
#include "player/octave.h"

void write_screen_text(const text_display& display, char* out)
{
    for (const auto& row : display.cells) {
        for (const display_cell& cell : row)
            *out++ = cell.character >= 0x20 && cell.character < 0x7F
                         ? static_cast<char>(cell.character)
                         : ' ';
        *out++ = '\n';
    }
}

int rows_in_use(const text_display& display)
{
    return display.written_rows > display.cursor_row ? display.written_rows
                                                     : display.cursor_row + 1;
}

int columns_in_use(const text_display& display)
{
    return display.written_columns > display.cursor_column ? display.written_columns
                                                           : display.cursor_column + 1;
}

void name_key_note(uint8_t key, char (&text)[midi_note_name_bytes])
{
    uint16_t divider = find_divider(key);
    if (divider == 0)
        text[0] = '\0';
    else
        name_midi_note(divider_midi_note(scale_divider(divider)), text);
}
