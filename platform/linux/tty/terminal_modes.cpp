#include "platform/linux/tty/terminal_modes.h"

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include "platform/linux/base/signals.h"
#include "terminal/kitty_keys.h"
#include "terminal/terminal_frame.h"

namespace {

const int input_fd = STDIN_FILENO;
const int output_fd = STDOUT_FILENO;

// The modes the terminal had before veldran, and whether veldran holds it
// now: the crash guard reads both (see host.h), so they are plain data set
// up before any handler can run.
struct termios modes_before;
volatile sig_atomic_t terminal_held = 0;

struct termios raw_modes(struct termios modes)
{
    // Bytes exactly as the keys send them: no CR-to-NL translation, no
    // XON/XOFF (Ctrl+S and Ctrl+Q are keys), no parity stripping, no break
    // turned into a signal.
    modes.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    // Every frame places its own characters.
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    // No echo and no line editing; Ctrl+C, Ctrl+Z, Ctrl+\ and Ctrl+V are keys
    // like any other, as on the PCjr, where ESC is the way out.
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    modes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    modes.c_cflag |= CS8;
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    return modes;
}

}  // namespace

setup_result check_terminal()
{
    if (!isatty(input_fd))
        return failed("standard input is not a terminal; to read keystrokes from it, use "
                      "'veldran --headless'");
    if (!isatty(output_fd))
        return failed("standard output is not a terminal, and veldran draws its screen there; "
                      "use a terminal or 'veldran --headless'");
    if (tcgetattr(input_fd, &modes_before) != 0)
        return failed(std::string("cannot read the terminal's modes: ") + strerror(errno));
    const char* term = getenv("TERM");
    if (term && strcmp(term, "dumb") == 0)
        return failed("this terminal (TERM=dumb) cannot place its cursor; use a full terminal or "
                      "'veldran --headless'");
    return succeeded();
}

void take_terminal(const char* key_flags)
{
    if (terminal_held)
        return;
    struct termios raw = raw_modes(modes_before);
    terminal_held = 1;
    hold_terminal_output();
    tcsetattr(input_fd, TCSANOW, &raw);
    write_to_terminal(terminal_enter_sequence, sizeof terminal_enter_sequence - 1);
    // On the alternate screen, whose stack of flags is veldran's alone; the
    // leave sequence pops them before going back to the normal screen.
    if (key_flags)
        write_to_terminal(key_flags, strlen(key_flags));
}

void give_terminal_back()
{
    if (!terminal_held)
        return;
    terminal_held = 0;
    release_terminal_output(terminal_leave_sequence, sizeof terminal_leave_sequence - 1);
    // Flushing drops keys meant for veldran that it never read, so they
    // do not turn up at the shell prompt.  At once rather than after the
    // output has drained (TCSAFLUSH), which a terminal that has stopped
    // reading never does.
    tcsetattr(input_fd, TCSANOW, &modes_before);
    tcflush(input_fd, TCIFLUSH);
}

void stop_with_the_terminal_back(const char* key_flags)
{
    // Called off already by a SIGCONT that came after it: nothing to give.
    if (!stop_still_asked())
        return;
    give_terminal_back();
    stop_unless_continued();
    take_terminal(key_flags);
}

void take_modes_again()
{
    if (!terminal_held)
        return;
    struct termios raw = raw_modes(modes_before);
    tcsetattr(input_fd, TCSANOW, &raw);
}
