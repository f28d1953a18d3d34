// An earlier take is never replaced without a word: a recording's file that
// already holds something is replaced only with --overwrite or a yes on the
// terminal.
#ifndef VELDRAN_PLATFORM_LINUX_EARLIER_TAKES_H
#define VELDRAN_PLATFORM_LINUX_EARLIER_TAKES_H

#include "platform/linux/base/errors.h"
#include "platform/linux/base/signals.h"
#include "platform/linux/files/output_files.h"
#include "platform/linux/front_end/keyboard_host.h"

struct take_rule {
    bool overwrite = false;  // --overwrite: replace without asking
    bool can_ask = false;    // a terminal to ask on, not yet taken (not --headless)
};

// For open_outputs: ok to replace `take`, or the one line that keeps it.
// Asks on the terminal, before veldran takes it, and reads a line for the
// answer: only "y", "Y" or "yes" replaces; anything else, an empty line or
// the end of input keeps the take.  An ending signal while it waits ends
// veldran through `host` (nothing has been created or emptied yet).
setup_result may_replace_take(const output_file& take, const take_rule& rule, signal_watch& signals,
                              keyboard_host& host);

#endif
