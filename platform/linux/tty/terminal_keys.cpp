#include "platform/linux/tty/terminal_keys.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include "platform/linux/tty/terminal_modes.h"

namespace {

const int input_fd = STDIN_FILENO;

}  // namespace

bool terminal_keys::next_key(uint16_t& key)
{
    if (key_next_ < key_count_) {
        uint8_t decoded = keys_[key_next_++];
        uint8_t released = decoded & key_released;
        key = released | us_key_at_position(layout_, static_cast<uint8_t>(decoded & ~key_released));
        return true;
    }
    key_next_ = key_count_ = 0;
    return false;
}

bool terminal_keys::read_input()
{
    ssize_t got = read(input_fd, input_, sizeof input_);
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return true;
    if (got <= 0)
        return false;
    uint64_t now = now_ms();
    for (ssize_t index = 0; index < got; ++index)
        key_count_ += decode_byte(decoder_, input_[index], now, keys_ + key_count_);
    return true;
}

int terminal_keys::wait_ms(int timeout_ms) const
{
    return decoder_wait_ms(decoder_, now_ms(), timeout_ms);
}

void terminal_keys::pause()
{
    key_count_ = decode_pause(decoder_, now_ms(), keys_);
}

// Sends the query and waits, until deadline_ms at most, for the answers.
// Keys pressed meanwhile are kept, decoded as they came.
keyboard_query_replies terminal_keys::ask_terminal(terminal_wait& wait, uint64_t deadline_ms)
{
    write_to_terminal(keyboard_query_sequence, sizeof keyboard_query_sequence - 1);
    uint8_t arrived[sizeof input_];
    uint8_t rest[sizeof input_];
    size_t arrived_count = 0;
    size_t rest_count = 0;
    // Every byte kept may become keys: no more than the key buffer holds.
    size_t room =
        (sizeof keys_ / sizeof keys_[0] - static_cast<size_t>(key_count_)) / most_keys_per_byte;
    if (room > sizeof arrived)
        room = sizeof arrived;
    keyboard_query_replies replies = {};
    for (;;) {
        replies = {};
        rest_count = read_query_replies(arrived, arrived_count, replies, rest);
        uint64_t now = now_ms();
        if (replies.attributes_reported || arrived_count == room || now >= deadline_ms)
            break;
        wait_outcome outcome = wait.wait_for_terminal(static_cast<int>(deadline_ms - now));
        if (outcome != wait_outcome::input_ready)
            continue;
        ssize_t got = read(input_fd, arrived + arrived_count, room - arrived_count);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            break;  // the terminal is gone; the first read for a key finds out again
        arrived_count += static_cast<size_t>(got);
    }
    uint64_t now = now_ms();
    for (size_t index = 0; index < rest_count; ++index)
        key_count_ += decode_byte(decoder_, rest[index], now, keys_ + key_count_);
    return replies;
}

void terminal_keys::ask_for_key_events(bool by_position, bool releases, terminal_wait& wait,
                                       notice_board& notices)
{
    uint64_t deadline = now_ms() + keyboard_query_wait_ms;
    bool positions_reported = false;
    bool releases_reported = false;
    if (ask_terminal(wait, deadline).flags_reported) {
        // From now on, also for keys pressed meanwhile and after a stop.
        pushed_flags_ = releases ? key_releases_push_sequence : key_positions_push_sequence;
        write_to_terminal(pushed_flags_, strlen(pushed_flags_));
        decoder_.kitty_keys = true;
        // No second answer in time: the terminal did answer the first.
        keyboard_query_replies pushed = ask_terminal(wait, deadline);
        auto has = [&](uint32_t flags) {
            return !pushed.flags_reported || (pushed.flags & flags) == flags;
        };
        positions_reported = by_position && has(flags_reporting_positions);
        releases_reported = releases && has(flags_reporting_releases);
        if (!positions_reported && !releases_reported) {
            pushed_flags_ = nullptr;
            write_to_terminal(key_positions_pop_sequence, sizeof key_positions_pop_sequence - 1);
            decoder_.kitty_keys = false;
        }
    }
    decoder_.kitty.as_typed = !positions_reported;
    decoder_.kitty.releases = releases_reported;
    if (by_position && !positions_reported)
        notices.post(
            "this terminal does not report key positions; playing as typed (--keys LAYOUT)");
    if (releases && !releases_reported)
        notices.post("this terminal does not report key releases; --hold does nothing here, "
                     "and a note sounds until the next key");
}
