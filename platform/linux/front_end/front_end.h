// Where the keys come from and where the person at the machine sees it: the
// terminal, or keystrokes on standard input (headless).  main chooses one
// and the host drives it through this, never asking which it has: check,
// then start, then read_key while the program runs, and restore on every
// way out.  What the front end needs of the host is keyboard_host.
#ifndef VELDRAN_PLATFORM_LINUX_FRONT_END_FRONT_END_H
#define VELDRAN_PLATFORM_LINUX_FRONT_END_FRONT_END_H

#include <stdint.h>

#include <memory>

#include "pcjr/sound/sounding_note.h"
#include "pcjr/text_display.h"
#include "platform/linux/base/errors.h"
#include "platform/linux/base/input_wait.h"
#include "platform/linux/base/notices.h"
#include "platform/linux/base/signals.h"
#include "platform/linux/config/host_clock.h"
#include "platform/linux/config/options.h"
#include "platform/linux/front_end/keyboard_host.h"

class front_end {
public:
    virtual ~front_end() = default;

    // Whether it can run here (a terminal to take over, an input to read
    // keys from), before anything starts: ok, or the one line.
    virtual setup_result check() const = 0;

    // Whether a question can be put to the user before start (an earlier
    // take about to be replaced), and the answer read from standard input.
    virtual bool can_ask() const = 0;

    // After check passed and the ending signals are caught, before any
    // thread starts.
    virtual void start() = 0;

    // The next key (scan code high, character code low), waiting for it
    // while the host's idle step runs.  False at the end of input; an
    // ending signal ends veldran from inside, through the host.
    virtual bool read_key(uint16_t& key) = 0;

    // Its output's descriptor while bytes wait for their reader, having
    // been sent what it takes now.
    virtual void add_waiting_output(waiting_outputs& outputs) const = 0;

    // No one at the keys (headless): its input may stay silent for ever,
    // so a take replayed ends by itself.
    virtual bool unattended() const = 0;

    // Everything it changed, as it was.  Safe to call twice, and before
    // start.
    virtual void restore() = 0;
};

// What the host hands a front end as it is made.
struct front_end_parts {
    const text_display& display;
    const host_clock& clock;
    const sounding_note& note;  // what the first tone channel sounds
    signal_watch& signals;
    notice_board& notices;
    keyboard_host& host;
};

// main's choice, made once from the options.
using front_end_maker = std::unique_ptr<front_end> (*)(const host_options& options,
                                                       const front_end_parts& parts);

#endif
