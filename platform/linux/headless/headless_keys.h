// Keystrokes from standard input, one byte each: the byte is the character
// code (0x00 for a key without one).  For tests, scripts and pipes.
#ifndef VELDRAN_PLATFORM_LINUX_HEADLESS_HEADLESS_KEYS_H
#define VELDRAN_PLATFORM_LINUX_HEADLESS_HEADLESS_KEYS_H

#include <stdint.h>
#include <sys/types.h>

#include "platform/linux/base/errors.h"
#include "platform/linux/base/input_wait.h"
#include "platform/linux/base/notices.h"
#include "platform/linux/base/signals.h"
#include "platform/linux/front_end/front_end.h"
#include "platform/linux/front_end/keyboard_host.h"

class headless_keys final : public front_end {
public:
    headless_keys(signal_watch& signals, notice_board& notices, keyboard_host& host)
        : signals_(signals), notices_(notices), host_(host)
    {
    }

    // Whether standard input can give keystrokes (not a directory, say).
    setup_result check() const override;
    // Nothing to ask on: a question would take the keystrokes' bytes.
    bool can_ask() const override { return false; }
    bool unattended() const override { return true; }
    void start() override {}
    // False at the end of input; an ending signal, or a read that fails,
    // ends veldran from here.
    bool read_key(uint16_t& key) override;
    void add_waiting_output(waiting_outputs&) const override {}
    void restore() override {}

private:
    // The next key: the first of the bytes read, or one of the host's
    // other keys where they came first.
    bool refill(uint16_t& key);
    bool other_goes_first(uint16_t& key);

    signal_watch& signals_;
    notice_board& notices_;
    keyboard_host& host_;
    unsigned char pending_[4096];
    ssize_t pending_count_ = 0;
    ssize_t pending_next_ = 0;
    bool other_went_first_ = false;
};

#endif
