#include "screen/screen.h"

#include "platform/platform.h"
#include "player/shared_octave.h"

namespace {

const uint8_t text_mode_80x25_colour = 3;
const uint8_t display_page = 0;
const uint8_t light_grey = 7;
const uint8_t indicator_row = 8;
const uint8_t indicator_column = 10;

// Rows separated by CR LF, starting with one so that row 0 stays empty; "$"
// ends the string for DOS and is not shown.
const char help_text[] = "\r\n"
                         "  VELDRAN\r\n"
                         "  ===================================\r\n"
                         "\r\n"
                         "   [W][E]       [T][Y][U]   <- sharps\r\n"
                         "  [A][S][D][F][G][H][J][K][L]\r\n"
                         "   C  D  E  F  G  A  B  c  d\r\n"
                         "\r\n"
                         "  Octave: +0   (Z/X to shift)\r\n"
                         "  SPACE = silence     ESC = quit\r\n"
                         "$";

}  // namespace

void show_help()
{
    select_text_mode(text_mode_80x25_colour);
    print_dollar_string(help_text);
}

void show_octave()
{
    place_cursor(display_page, indicator_row, indicator_column);
    int8_t magnitude = octave;
    if (octave < 0) {
        put_char('-');
        magnitude = static_cast<int8_t>(-octave);
    } else {
        put_char('+');
    }
    put_char(static_cast<uint8_t>('0' + magnitude));
    put_char(' ');
}

void put_char(uint8_t character)
{
    teletype_out(character, display_page, light_grey);
}
