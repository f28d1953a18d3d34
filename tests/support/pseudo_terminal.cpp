#include "tests/support/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "tests/support/child_process.h"

bool open_pseudo_terminal(int rows, int columns, int& terminal, int& program_side)
{
    terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    program_side = -1;
    if (terminal >= 0 && grantpt(terminal) == 0 && unlockpt(terminal) == 0) {
        fcntl(terminal, F_SETFL, O_NONBLOCK);
        resize_pseudo_terminal(terminal, columns, rows);
        program_side = open(ptsname(terminal), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    if (program_side >= 0)
        return true;
    if (terminal >= 0)
        close(terminal);
    terminal = -1;
    return false;
}

void read_terminal_output(int terminal, std::string& shown)
{
    char buffer[4096];
    for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;)
        shown.append(buffer, static_cast<size_t>(got));
}

bool wait_to_see_on_terminal(int terminal, std::string& shown, const std::string& text,
                             double timeout_seconds)
{
    return wait_until(timeout_seconds, [&] {
        read_terminal_output(terminal, shown);
        return shown.find(text) != std::string::npos;
    });
}

bool type_on_terminal(int terminal, const std::string& bytes)
{
    return write(terminal, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

int open_pseudo_terminal_master(int columns, int rows)
{
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return -1;
    if (grantpt(master) != 0 || unlockpt(master) != 0) {
        close(master);
        return -1;
    }
    resize_pseudo_terminal(master, columns, rows);
    return master;
}

void resize_pseudo_terminal(int master, int columns, int rows)
{
    struct winsize size = {};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(master, TIOCSWINSZ, &size);
}

bool read_until_text(int master, const std::string& text, double timeout_seconds)
{
    std::string seen;
    double give_up = monotonic_seconds() + timeout_seconds;
    while (seen.find(text) == std::string::npos) {
        double left = give_up - monotonic_seconds();
        if (left <= 0)
            return false;
        struct pollfd readable = {master, POLLIN, 0};
        if (poll(&readable, 1, static_cast<int>(left * 1000) + 1) <= 0)
            continue;
        char buffer[4096];
        ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        seen.append(buffer, static_cast<size_t>(got));
    }
    return true;
}
