// The terminal front end: the emulated display drawn full screen in the
// user's terminal, and the terminal's keys as the keyboard.  It ties the
// terminal's modes, the held standard error, the keys and the screen
// together, and answers the signals that arrive while it waits.
#ifndef VELDRAN_PLATFORM_LINUX_TTY_TERMINAL_H
#define VELDRAN_PLATFORM_LINUX_TTY_TERMINAL_H

#include <stdint.h>

#include "pcjr/sound/sounding_note.h"
#include "pcjr/text_display.h"
#include "platform/linux/base/notices.h"
#include "platform/linux/base/signals.h"
#include "platform/linux/front_end/front_end.h"
#include "platform/linux/front_end/keyboard_host.h"
#include "platform/linux/tty/terminal_keys.h"
#include "platform/linux/tty/terminal_modes.h"
#include "platform/linux/tty/terminal_screen.h"
#include "terminal/key_hold.h"
#include "terminal/key_layouts.h"

struct terminal_settings {
    // Asks the terminal to report where each key sits and hands over the US
    // key there (or, where the terminal cannot, says so once and hands keys
    // over as typed).
    bool keys_by_position = false;
    // Otherwise each key goes through this table.
    key_layout layout = key_layout::typed;
    // A note sounds only while its key is down, where the terminal reports
    // releases (or, where it cannot, says so once).
    bool hold = false;
};

class terminal_front_end final : public front_end, terminal_wait {
public:
    terminal_front_end(const terminal_settings& settings, const text_display& display,
                       const host_clock& clock, const sounding_note& note, signal_watch& signals,
                       notice_board& notices, keyboard_host& host);

    // check_terminal: standard input and output are a terminal that can be
    // taken over.
    setup_result check() const override { return check_terminal(); }
    // The terminal, before veldran takes it.
    bool can_ask() const override { return true; }
    bool unattended() const override { return false; }

    // After check passed and the ending signals are caught: raw
    // mode, alternate screen, notices and standard error held for the
    // screen, resize, stop (SIGTSTP: the terminal goes back first, and is
    // taken again on SIGCONT) and crash handling (the terminal goes back,
    // then veldran ends as the signal would).  Before any thread starts
    // (the sound's): a thread started earlier would not hold SIGTSTP back,
    // and could take the stop without the terminal given back.
    void start() override;

    // Redraws what changed, then waits for the next key.  When the terminal
    // hangs up it does not return: veldran finishes and ends by SIGHUP.
    bool read_key(uint16_t& key) override;

    // The terminal as it was, standard error with what it held, and every
    // notice once more.  Safe to call twice, and before start.
    void restore() override;

    // The terminal's descriptor while it has not taken everything yet,
    // having been sent what it takes now.
    void add_waiting_output(waiting_outputs& outputs) const override;

private:
    wait_outcome wait_for_terminal(int timeout_ms) override;
    void answer_waking_signal(int signal);
    void terminal_gone();  // does not return
    bool hold_released(uint16_t& key);
    // With --hold: a key from elsewhere (the take, the MIDI input) handed
    // over, whose note no key's release may silence.
    void hold_other();

    terminal_settings settings_;
    const sounding_note& note_;
    signal_watch& signals_;
    notice_board& notices_;
    keyboard_host& host_;
    terminal_keys keys_;
    terminal_screen screen_;
    key_hold hold_ = {};
};

#endif
