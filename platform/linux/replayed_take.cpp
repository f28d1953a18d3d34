/*
 * Plays timed keys against a clock: read fills the list, due hands keys out in order by advancing
 * next_, and the two timing queries look at that same entry without consuming it.
 */
#include "platform/linux/replayed_take.h"

namespace {

const uint64_t ns_per_ms = 1000000;
const uint8_t escape = 0x1B;

}  // namespace

setup_result replayed_take::read(const std::string& link, bool unattended)
{
    const char* fragment = nullptr;
    size_t length = 0;
    link_fragment(link.data(), link.size(), fragment, length);
    keys_.resize(most_take_keys + 1);
    keys_.resize(read_take(fragment, length, keys_.data()));
    next_ = 0;
    if (keys_.empty())
        return failed(link_without_take);
    // An empty list has already been refused, so back() is valid. A last key at 5000 ms gets its
    // ESC at 6000.
    if (unattended && keys_.back().code != escape)
        keys_.push_back({keys_.back().time_ms + unattended_take_tail_ms, escape});
    return succeeded();
}

bool replayed_take::due(uint64_t now_ns, uint16_t& key, uint64_t& at_ns)
{
    if (!started_ || !playing() || keys_[next_].time_ms * ns_per_ms > now_ns)
        return false;
    key = keys_[next_].code;
    // The key's scheduled time, not now_ns, so a late call does not shift it.
    at_ns = keys_[next_].time_ms * ns_per_ms;
    ++next_;
    return true;
}

uint64_t replayed_take::next_due_ns() const
{
    if (!started_ || !playing())
        return UINT64_MAX;
    return keys_[next_].time_ms * ns_per_ms;
}

int replayed_take::wait_ms(uint64_t now_ns, int timeout_ms) const
{
    if (!started_ || !playing())
        return timeout_ms;
    uint64_t at_ns = keys_[next_].time_ms * ns_per_ms;
    // With 1 ns left this gives 1 ms; rounding down would give 0, before the key is due.
    uint64_t left_ms = at_ns > now_ns ? (at_ns - now_ns + ns_per_ms - 1) / ns_per_ms : 0;
    return timeout_ms >= 0 && left_ms >= static_cast<uint64_t>(timeout_ms)
               ? timeout_ms
               : static_cast<int>(left_ms);
}
