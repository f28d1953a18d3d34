// The one way veldran fails on Linux: its exit statuses, the result that a
// step which can fail gives back, the one place a message gets the
// program's name in front, and the write errors kept for the way out.
#ifndef VELDRAN_PLATFORM_LINUX_BASE_ERRORS_H
#define VELDRAN_PLATFORM_LINUX_BASE_ERRORS_H

#include <stdint.h>

#include <string>
#include <vector>

enum class exit_status : uint8_t {
    escape = 0,               // ESC, the keyboard program's way out
    write_or_read_error = 1,  // an output could not be written, or the keys not read
    bad_start = 2,            // the command line, the terminal or an output was refused
    input_ended = 3,          // the keystrokes ran out before ESC
};

// What a step that can fail gives back: ok, or one line naming the problem
// (and what to do about it), without the program's name.
struct setup_result {
    bool ok = true;
    std::string problem;
};

inline setup_result succeeded()
{
    return {};
}

inline setup_result failed(std::string problem)
{
    return {false, std::move(problem)};
}

// "veldran: " and the line, on standard error.
void tell_user(const std::string& line);

// `text` as it may reach a terminal: each control character (C0, DEL, and
// C1 written as UTF-8) shown as \xNN, so a file or device name cannot move
// the cursor, retitle the window or ring.  Every name veldran prints goes
// through it; tell_user and the notices apply it to their whole line.
std::string shown_safely(const std::string& text);

// Ends a start that failed: the one line, then exit_status::bad_start.  For
// before anything needs taking down, or once the caller has taken down what
// it set up (nothing the user had is changed by a failed start).
[[noreturn]] void fail_start(const std::string& problem);

// The outputs that could not be written (a full disk, the file size limit,
// an I/O error, a reader that went away).  Each line is told once the
// terminal is back, and veldran then ends with write_or_read_error instead
// of the status it would have had.
class write_failures {
public:
    void report(const std::string& line) { lines_.push_back(line); }
    bool any() const { return !lines_.empty(); }
    void tell_each() const;

private:
    std::vector<std::string> lines_;
};

#endif
