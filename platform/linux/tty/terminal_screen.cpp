#include "platform/linux/tty/terminal_screen.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/linux/tty/terminal_modes.h"

namespace {

// For a terminal that does not report its size.
const int fallback_rows = 24;
const int fallback_columns = 80;

}  // namespace

void terminal_screen::measure_terminal()
{
    struct winsize size = {};
    bool known = ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0;
    rows_ = known ? size.ws_row : fallback_rows;
    columns_ = known ? size.ws_col : fallback_columns;
}

void terminal_screen::draw_what_changed()
{
    if (size_changed_) {
        measure_terminal();
        shown_.valid = false;  // the terminal may have lost what it showed
        size_changed_ = false;
    }
    if (shown_.valid && display_.generation == drawn_generation_ && note_.changes == drawn_note_ &&
        notices_.generation() == drawn_notices_)
        return;
    // A terminal still taking the last frame gets the rest of it first,
    // and then one frame with everything that changed meanwhile: the
    // screen is state, so a slow terminal skips the frames in between.
    send_terminal_output();
    if (terminal_output_waiting_fd() >= 0)
        return;
    frame_.clear();
    status_ = note_status_line(note_);
    note_name_ = sounding_note_name(note_);
    build_frame(shown_, {display_, status_, note_name_, notices_.held()}, rows_, columns_, frame_);
    drawn_generation_ = display_.generation;
    drawn_note_ = note_.changes;
    drawn_notices_ = notices_.generation();
    write_to_terminal(frame_.data(), frame_.size());
}
