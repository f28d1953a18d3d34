#include "tests/support/pseudo_terminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

bool open_pseudo_terminal(int rows, int columns, int& terminal, int& program_side)
{
    terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    program_side = -1;
    if (terminal >= 0 && grantpt(terminal) == 0 && unlockpt(terminal) == 0) {
        fcntl(terminal, F_SETFL, O_NONBLOCK);
        struct winsize size = {};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(columns);
        ioctl(terminal, TIOCSWINSZ, &size);
        program_side = open(ptsname(terminal), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    if (program_side >= 0)
        return true;
    if (terminal >= 0)
        close(terminal);
    terminal = -1;
    return false;
}
