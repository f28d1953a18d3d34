// The emulated display, the note sounding (below it, on its last blank row
// or in the title) and the notices drawn on the user's terminal: each
// frame built whole in a buffer (the pure frame builder) and written at
// once, with only what changed since the last; never a new frame while the
// terminal has not taken the last one.
#ifndef VELDRAN_PLATFORM_LINUX_TTY_TERMINAL_SCREEN_H
#define VELDRAN_PLATFORM_LINUX_TTY_TERMINAL_SCREEN_H

#include <stdint.h>

#include <string>

#include "pcjr/sound/sounding_note.h"
#include "pcjr/text_display.h"
#include "platform/linux/base/notices.h"
#include "terminal/terminal_frame.h"

class terminal_screen {
public:
    terminal_screen(const text_display& display, const sounding_note& note,
                    const notice_board& notices)
        : display_(display), note_(note), notices_(notices)
    {
    }

    // The terminal may have been resized, or have lost what it showed (a
    // stop, a continue): the next draw measures it and draws everything.
    void size_changed() { size_changed_ = true; }

    // Called before every wait for a key, so the screen is never behind.
    void draw_what_changed();

private:
    void measure_terminal();

    const text_display& display_;
    const sounding_note& note_;
    const notice_board& notices_;
    shown_screen shown_ = {};
    uint32_t drawn_generation_ = 0;
    uint32_t drawn_note_ = 0;
    uint32_t drawn_notices_ = 0;
    bool size_changed_ = true;
    int rows_ = 0;
    int columns_ = 0;
    std::string frame_;
    std::string status_;
    std::string note_name_;
};

#endif
