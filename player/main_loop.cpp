#include "player/main_loop.h"

#include "platform/platform.h"
#include "player/note_table.h"
#include "player/octave.h"
#include "screen/screen.h"
#include "sound/sound.h"

namespace {

const uint8_t key_escape = 0x1B;
const uint8_t key_space = 0x20;
// Clearing bit 5 turns "a".."z" into "A".."Z"; other codes change too, but
// only letters are compared afterwards.
const uint8_t fold_to_upper = 0xDF;

void dispatch_key(uint8_t code)
{
    // ESC and SPACE are tested before the fold, so ";" (which folds to 0x1B)
    // is not ESC.
    if (code == key_escape) {
        silence_voice();
        exit_program(0);
    }
    if (code == key_space) {
        silence_voice();
        return;
    }
    uint8_t key = code & fold_to_upper;
    if (key == 'Z') {
        octave_down();
        return;
    }
    if (key == 'X') {
        octave_up();
        return;
    }
    uint16_t divider = find_divider(key);
    if (divider == 0)
        return;
    play_divider(scale_divider(divider));
}

}  // namespace

void run_keyboard()
{
    show_help();
    prepare_sound();
    show_octave();
    for (;;)
        dispatch_key(static_cast<uint8_t>(wait_key() & 0xFF));
}
