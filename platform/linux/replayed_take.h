// A take from the page's link (--take), replayed: each key handed to the
// program once its time has come, on the host's clock from its start, as
// the page's "Play the take" gives a fresh run the keys at their times.  A
// key of the user's ends the replay where it is, as on the page.
#ifndef VELDRAN_PLATFORM_LINUX_REPLAYED_TAKE_H
#define VELDRAN_PLATFORM_LINUX_REPLAYED_TAKE_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "platform/linux/base/errors.h"
#include "takes/take_link.h"

// With no one at the keys, a take that does not end at ESC ends as ESC
// would, this long after its last key, so its last note is heard.
const uint32_t unattended_take_tail_ms = 1000;

class replayed_take {
public:
    // The take in link (the page's link, or its fragment alone); refused
    // with the page's own sentence.  unattended: no one at the keys to end
    // the run, so it gets its ESC after the tail.
    setup_result read(const std::string& link, bool unattended);

    // Its time 0 has come: the host's clock has started.  No key is due and
    // no wait is cut short before.
    void start() { started_ = true; }

    // Whether keys are still to come: read, and not ended by a key of the
    // user's.
    bool playing() const { return next_ < keys_.size(); }

    // The next key, if its time has come by now_ns: its code, and its time
    // in ns.
    bool due(uint64_t now_ns, uint16_t& key, uint64_t& at_ns);

    // How long a wait from now_ns may last, at most timeout_ms, so that it
    // ends once the next key is due (rounded up: never before).
    int wait_ms(uint64_t now_ns, int timeout_ms) const;

    // When the next key is due on the host's clock; UINT64_MAX for none.
    uint64_t next_due_ns() const;

    // A key of the user's: no key of the take after it.
    void stop() { next_ = keys_.size(); }

private:
    std::vector<take_key> keys_;
    size_t next_ = 0;
    bool started_ = false;
};

#endif
