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

void tell_user(const std::string& line)
{
    // Room for a line, once there is any: a pipe then has a page free, and
    // a line is less than a page.  A reader that makes no room in time has
    // stopped, and does not get the line.
    if (!(wait_for_room(STDERR_FILENO, message_patience_ms) & POLLOUT))
        return;
    fprintf(stderr, "veldran: %s\n", line.c_str());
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
