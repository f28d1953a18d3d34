#include "platform/linux/base/errors.h"

#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/linux/base/descriptor_writes.h"

namespace {

// How long a message waits for standard error's reader to make room (a pipe
// or terminal that has stopped reading would hold veldran for ever).
const int message_patience_ms = 100;

}  // namespace

std::string shown_safely(const std::string& text)
{
    static const char digits[] = "0123456789abcdef";
    std::string shown;
    for (size_t at = 0; at < text.size(); ++at) {
        unsigned char byte = static_cast<unsigned char>(text[at]);
        bool c1 = byte == 0xC2 && at + 1 < text.size() &&
                  (static_cast<unsigned char>(text[at + 1]) & 0xE0) == 0x80;
        if (byte >= 0x20 && byte != 0x7F && !c1) {
            shown += text[at];
            continue;
        }
        if (c1)
            byte = static_cast<unsigned char>(text[++at]);
        shown += "\\x";
        shown += digits[byte >> 4];
        shown += digits[byte & 0xF];
    }
    return shown;
}

void tell_user(const std::string& line)
{
    // Room for a line, once there is any: a pipe then has a page free, and
    // a line is less than a page.  A reader that makes no room in time has
    // stopped, and does not get the line.
    if (!(wait_for_room(STDERR_FILENO, message_patience_ms) & POLLOUT))
        return;
    fprintf(stderr, "veldran: %s\n", shown_safely(line).c_str());
}

void fail_start(const std::string& problem)
{
    tell_user(problem);
    exit(static_cast<int>(exit_status::bad_start));
}

void write_failures::tell_each() const
{
    for (const std::string& line : lines_)
        tell_user(line);
    fflush(stderr);
}
