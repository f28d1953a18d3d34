#include "platform/linux/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <vector>

#include "terminal/key_decoder.h"
#include "terminal/key_layouts.h"
#include "terminal/kitty_keys.h"
#include "platform/linux/host_clock.h"
#include "platform/linux/keyboard.h"
#include "platform/linux/notices.h"
#include "platform/linux/shutdown.h"
#include "terminal/terminal_frame.h"

namespace {

const int input_fd = STDIN_FILENO;
const int output_fd = STDOUT_FILENO;

// For a terminal that does not report its size.
const int fallback_rows = 24;
const int fallback_columns = 80;

// The modes the terminal had before veldran, and whether veldran holds it
// now.  The crash handler reads both, so they are plain data set up before
// any handler can run.
struct termios modes_before;
volatile sig_atomic_t terminal_held = 0;

// The terminal answered the kitty keyboard query: it gets the flags pushed
// whenever veldran takes it.
bool key_positions_reported = false;
key_layout keys_layout = key_layout::typed;

const int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
const int crash_signal_count = sizeof crash_signals / sizeof crash_signals[0];
struct sigaction actions_before_crash[crash_signal_count];
// A stack overflow leaves no stack to restore the terminal on.
alignas(16) char crash_stack[64 * 1024];

// Libraries (an audio driver, say) may write to standard error at any time;
// while veldran holds the terminal that output is kept here and shown once
// the terminal is back, so it never lands in the 80x25 area.
volatile sig_atomic_t standard_error_before = -1;
volatile sig_atomic_t held_standard_error = -1;

key_decoder decoder;
unsigned char input[256];
uint8_t keys[sizeof input * most_keys_per_byte];
int key_count = 0;
int key_next = 0;

const text_display* display = nullptr;
shown_screen shown;
std::vector<std::string> notices;
bool notices_changed = false;
uint32_t drawn_generation = 0;
bool size_changed = true;
int rows = fallback_rows;
int columns = fallback_columns;
std::string frame;

// Async-signal-safe: used by the crash handler too.
void write_all(int fd, const char* bytes, size_t count)
{
    while (count > 0) {
        ssize_t written = write(fd, bytes, count);
        if (written > 0) {
            bytes += written;
            count -= static_cast<size_t>(written);
        } else if (written < 0 && errno == EAGAIN) {
            // Someone left the terminal non-blocking.  A terminal that has
            // gone stays "ready" for ever; waiting on it would spin.
            struct pollfd writable = {fd, POLLOUT, 0};
            if (poll(&writable, 1, 100) < 0 && errno != EINTR)
                return;
            if (writable.revents & (POLLERR | POLLHUP | POLLNVAL))
                return;
        } else if (written == 0 || errno != EINTR) {
            return;  // the other end is gone; nothing left to write to
        }
    }
}

void hold_standard_error()
{
    if (!isatty(STDERR_FILENO))
        return;  // a file or a pipe: the screen is safe from it anyway
    int held = memfd_create("veldran-standard-error", MFD_CLOEXEC);
    if (held < 0)
        return;
    int before = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (before < 0 || dup2(held, STDERR_FILENO) < 0) {
        close(held);
        if (before >= 0)
            close(before);
        return;
    }
    standard_error_before = before;
    held_standard_error = held;
}

// Async-signal-safe.
void release_standard_error()
{
    int held = held_standard_error;
    if (held < 0)
        return;
    held_standard_error = -1;
    dup2(standard_error_before, STDERR_FILENO);
    close(standard_error_before);
    char buffer[4096];
    lseek(held, 0, SEEK_SET);
    for (ssize_t got; (got = read(held, buffer, sizeof buffer)) > 0;)
        write_all(STDERR_FILENO, buffer, static_cast<size_t>(got));
    close(held);
}

// On the alternate screen, whose stack of flags is veldran's alone; the
// leave sequence pops them before going back to the normal screen.
void push_key_positions()
{
    write_all(output_fd, key_positions_push_sequence, sizeof key_positions_push_sequence - 1);
}

// The terminal as it was before veldran.  Async-signal-safe, and does
// nothing the second time.
void give_terminal_back()
{
    if (!terminal_held)
        return;
    terminal_held = 0;
    write_all(output_fd, terminal_leave_sequence, sizeof terminal_leave_sequence - 1);
    // Flushing drops keys meant for veldran that it never read, so they
    // do not turn up at the shell prompt.
    tcsetattr(input_fd, TCSAFLUSH, &modes_before);
}

void restore_terminal()
{
    give_terminal_back();
    release_standard_error();
    // Every notice once more, where it stays readable after the screen has
    // gone.
    set_notice_sink(nullptr);
    for (const std::string& notice : notices)
        host_notice(notice.c_str());
    notices.clear();
}

void restore_after_crash(int signal, siginfo_t* info, void*)
{
    give_terminal_back();
    release_standard_error();
    for (int index = 0; index < crash_signal_count; ++index)
        if (crash_signals[index] == signal)
            sigaction(signal, &actions_before_crash[index], nullptr);
    // A fault comes back when the instruction is retried, this time to the
    // handler that was there before (the default, or a sanitizer's report);
    // a signal that was sent (kill, raise, abort) has to be sent again.
    if (info->si_code <= 0)
        raise(signal);
}

void catch_crash_signals()
{
    stack_t current;
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
        stack_t alternate = {};
        alternate.ss_sp = crash_stack;
        alternate.ss_size = sizeof crash_stack;
        sigaltstack(&alternate, nullptr);
    }
    struct sigaction action = {};
    action.sa_sigaction = restore_after_crash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (int index = 0; index < crash_signal_count; ++index) {
        sigaction(crash_signals[index], &action, &actions_before_crash[index]);
        // Passing a signal on to "ignore" would carry on after a crash.
        if (actions_before_crash[index].sa_handler == SIG_IGN)
            actions_before_crash[index].sa_handler = SIG_DFL;
    }
}

struct termios raw_modes(struct termios modes)
{
    // Bytes exactly as the keys send them: no CR-to-NL translation, no
    // XON/XOFF (Ctrl+S and Ctrl+Q are keys), no parity stripping, no break
    // turned into a signal.
    modes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                            ICRNL | IXON);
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

// Veldran's modes and screen on the terminal, and the flags that make it
// report key positions where it takes them: the one way in, at start and
// after a stop, which give_terminal_back undoes whole.  Does nothing while
// veldran holds the terminal already.
void take_terminal()
{
    if (terminal_held)
        return;
    struct termios raw = raw_modes(modes_before);
    terminal_held = 1;
    tcsetattr(input_fd, TCSANOW, &raw);
    write_all(output_fd, terminal_enter_sequence, sizeof terminal_enter_sequence - 1);
    if (key_positions_reported)
        push_key_positions();
}

void hold_notice(const char* line)
{
    notices.push_back(line);
    notices_changed = true;
}

void measure_terminal()
{
    struct winsize size = {};
    bool known = ioctl(output_fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0;
    rows = known ? size.ws_row : fallback_rows;
    columns = known ? size.ws_col : fallback_columns;
}

// Called before every wait for a key, so the screen is never behind.
void draw_what_changed()
{
    if (size_changed) {
        measure_terminal();
        shown.valid = false;  // the terminal may have lost what it showed
        size_changed = false;
    }
    if (shown.valid && (*display).generation == drawn_generation && !notices_changed)
        return;
    frame.clear();
    build_frame(shown, (*display), notices, rows, columns, frame);
    drawn_generation = (*display).generation;
    notices_changed = false;
    write_all(output_fd, frame.data(), frame.size());
}

uint64_t now_ms()
{
    return host_time_ns() / 1000000u;
}

// The terminal hung up (its window closed, the ssh connection dropped) or
// its descriptor failed: no key will ever come, and no one is left to hear.
// veldran ends as the hang-up signal ends it, so it ends the same way
// whether the kernel's SIGHUP or the failed read comes first, and whether
// or not this terminal is the one that sends SIGHUP.
[[noreturn]] void terminal_gone()
{
    finish_and_die_by_signal(SIGHUP);
}

void read_input()
{
    ssize_t got = read(input_fd, input, sizeof input);
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    // A terminal in raw mode has no end-of-file key: 0 is a hang-up too.
    if (got <= 0)
        terminal_gone();
    uint64_t now = now_ms();
    for (ssize_t index = 0; index < got; ++index)
        key_count += decode_byte(decoder, input[index], now, keys + key_count);
}

// Ctrl+Z reaches veldran as a key; a stop from elsewhere (kill -TSTP) gets
// the shell's terminal back, and the recordings on disk up to now, first.
void stop_with_the_terminal_back()
{
    run_idle_steps();
    give_terminal_back();
    stop_as_signal_would(SIGTSTP);
    take_terminal();
}

// Continued after a stop veldran did not see (SIGSTOP): the shell may have
// set its own modes meanwhile.
void take_terminal_again()
{
    if (!terminal_held)
        return;
    struct termios raw = raw_modes(modes_before);
    tcsetattr(input_fd, TCSANOW, &raw);
}

// A signal that woke a wait: a stop, a continue, or a resize.
void answer_waking_signal(int signal)
{
    if (signal == SIGTSTP)
        stop_with_the_terminal_back();
    else if (signal == SIGCONT)
        take_terminal_again();
    size_changed = true;
}

// Sends the query and waits, until deadline_ms at most, for the answers.
// Keys pressed meanwhile are kept, decoded as they came.
keyboard_query_replies ask_terminal(uint64_t deadline_ms)
{
    write_all(output_fd, keyboard_query_sequence, sizeof keyboard_query_sequence - 1);
    uint8_t arrived[sizeof input];
    uint8_t rest[sizeof input];
    size_t arrived_count = 0;
    size_t rest_count = 0;
    // Every byte kept may become keys: no more than the key buffer holds.
    size_t room = (sizeof keys / sizeof keys[0] - static_cast<size_t>(key_count)) / most_keys_per_byte;
    if (room > sizeof arrived)
        room = sizeof arrived;
    keyboard_query_replies replies = {};
    for (;;) {
        replies = {};
        rest_count = read_query_replies(arrived, arrived_count, replies, rest);
        uint64_t now = now_ms();
        if (replies.attributes_reported || arrived_count == room || now >= deadline_ms)
            break;
        int signal = 0;
        wait_outcome outcome = wait_for_input(input_fd, static_cast<int>(deadline_ms - now), &signal);
        if (outcome == wait_outcome::ending_signal)
            finish_and_die_by_signal(signal);
        if (outcome == wait_outcome::woken)
            answer_waking_signal(signal);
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
        key_count += decode_byte(decoder, rest[index], now, keys + key_count);
    return replies;
}

// Asks whether the terminal reports where each key sits (the kitty keyboard
// protocol), and has it do so if it can; otherwise says so once.
void ask_for_key_positions()
{
    uint64_t deadline = now_ms() + keyboard_query_wait_ms;
    if (ask_terminal(deadline).flags_reported) {
        // From now on, also for keys pressed meanwhile and after a stop.
        key_positions_reported = true;
        push_key_positions();
        decoder.kitty_keys = true;
        // No second answer in time: the terminal did answer the first.
        keyboard_query_replies pushed = ask_terminal(deadline);
        if (!pushed.flags_reported ||
            (pushed.flags & flags_reporting_positions) == flags_reporting_positions)
            return;
        key_positions_reported = false;
        write_all(output_fd, key_positions_pop_sequence, sizeof key_positions_pop_sequence - 1);
        decoder.kitty_keys = false;
    }
    host_notice("this terminal does not report key positions; playing as typed (--keys LAYOUT)");
}

}  // namespace

std::string terminal_problem()
{
    if (!isatty(input_fd))
        return "standard input is not a terminal; to read keystrokes from it, use "
               "'veldran --headless'";
    if (!isatty(output_fd))
        return "standard output is not a terminal, and veldran draws its screen there; "
               "use a terminal or 'veldran --headless'";
    struct termios modes;
    if (tcgetattr(input_fd, &modes) != 0)
        return std::string("cannot read the terminal's modes: ") + strerror(errno);
    const char* term = getenv("TERM");
    if (term && strcmp(term, "dumb") == 0)
        return "this terminal (TERM=dumb) cannot place its cursor; use a full terminal or "
               "'veldran --headless'";
    return "";
}

void start_terminal(const text_display& shown_display, bool keys_by_position, key_layout layout)
{
    display = &shown_display;
    keys_layout = layout;
    if (tcgetattr(input_fd, &modes_before) != 0) {
        fprintf(stderr, "veldran: cannot read the terminal's modes: %s\n", strerror(errno));
        finish_and_exit(2);
    }
    catch_crash_signals();
    add_exit_step(restore_terminal);
    take_terminal();
    hold_standard_error();
    set_notice_sink(hold_notice);
    catch_waking_signal(SIGWINCH);
    catch_waking_signal(SIGTSTP);
    catch_waking_signal(SIGCONT);
    if (keys_by_position)
        ask_for_key_positions();
}

bool read_terminal_key(uint16_t& key)
{
    for (;;) {
        if (key_next < key_count) {
            key = us_key_at_position(keys_layout, keys[key_next++]);
            return true;
        }
        key_next = key_count = 0;
        // The screen first: what the idle steps do (such as opening the
        // audio device) can wait until it is shown.
        draw_what_changed();
        run_idle_steps();
        int timeout_ms = idle_interval_ms;
        if (decoder_waiting(decoder)) {
            uint64_t now = now_ms();
            uint64_t deadline = decoder_deadline_ms(decoder);
            uint64_t left = deadline > now ? deadline - now : 0;
            if (left < static_cast<uint64_t>(timeout_ms))
                timeout_ms = static_cast<int>(left);
        }
        int signal = 0;
        switch (wait_for_input(input_fd, timeout_ms, &signal)) {
        case wait_outcome::ending_signal:
            finish_and_die_by_signal(signal);
        case wait_outcome::woken:
            answer_waking_signal(signal);
            break;
        case wait_outcome::timed_out:
            key_count = decode_pause(decoder, now_ms(), keys);
            break;
        case wait_outcome::input_ready:
            read_input();
            break;
        case wait_outcome::input_gone:
            terminal_gone();
        }
    }
}
