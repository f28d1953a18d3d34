// The terminal's bytes as keys: read, decoded by the pure key decoder, and
// turned into the US key at each position through the layout; and the
// kitty keyboard protocol asked for, where keys go by position.
#ifndef VELDRAN_PLATFORM_LINUX_TTY_TERMINAL_KEYS_H
#define VELDRAN_PLATFORM_LINUX_TTY_TERMINAL_KEYS_H

#include <stdint.h>

#include "platform/linux/base/input_wait.h"
#include "platform/linux/base/notices.h"
#include "platform/linux/config/host_clock.h"
#include "terminal/key_decoder.h"
#include "terminal/key_layouts.h"
#include "terminal/kitty_keys.h"

// How the keys wait for the terminal: the front end's one wait, which has
// answered any signal that ended it by the time it returns.
class terminal_wait {
public:
    virtual wait_outcome wait_for_terminal(int timeout_ms) = 0;

protected:
    ~terminal_wait() = default;
};

class terminal_keys {
public:
    // Keys go through layout's table (key_layout::typed: as typed), timed
    // by the host's clock.
    terminal_keys(key_layout layout, const host_clock& clock) : layout_(layout), clock_(clock) {}

    // Asks whether the terminal reports key events in the kitty keyboard
    // protocol, and has it report where each key sits (by_position) and
    // when a key is released (releases), as far as it can; says once of
    // each asked for that it cannot.  Keys pressed meanwhile are kept.
    void ask_for_key_events(bool by_position, bool releases, terminal_wait& wait,
                            notice_board& notices);

    // What the terminal gets pushed whenever veldran takes it, once it
    // answered: a sequence of kitty_keys.h, or null.
    const char* pushed_flags() const { return pushed_flags_; }

    // The next key decoded, if there is one; a release has key_released
    // set, and comes only where asked for and reported.
    bool next_key(uint16_t& key);

    // Reads what the terminal sent and decodes it.  False when the terminal
    // has gone (a hang-up, a failed read: a terminal in raw mode has no
    // end-of-file key).
    bool read_input();

    // How long the next wait may be, at most timeout_ms: an ESC alone waits
    // no longer than its deadline to become a key.
    int wait_ms(int timeout_ms) const;

    // A wait that timed out: an ESC past its deadline becomes a key.
    void pause();

private:
    keyboard_query_replies ask_terminal(terminal_wait& wait, uint64_t deadline_ms);
    uint64_t now_ms() const { return clock_.since_made_ns() / 1000000u; }

    key_layout layout_;
    // Read since it was made: the machine's time starts only after the
    // terminal has been asked about key positions, and an ESC pressed
    // meanwhile must keep its deadline across that start.
    const host_clock& clock_;
    const char* pushed_flags_ = nullptr;
    key_decoder decoder_ = {};
    unsigned char input_[256];
    uint8_t keys_[sizeof input_ * most_keys_per_byte];
    int key_count_ = 0;
    int key_next_ = 0;
};

#endif
