#include "platform/linux/earlier_takes.h"

#include <errno.h>
#include <unistd.h>

#include <string>

#include "platform/linux/base/input_wait.h"
#include "platform/linux/tty/terminal_modes.h"
#include "platform/linux/tty/terminal_output.h"

namespace {

// A line from the terminal, up to its end (or the end of input), read a
// byte at a time so that nothing typed after it is taken from the keys.
// Enter ends it as '\r' too, should the terminal have been left raw.
// False when the input ended before the line did.
bool read_answer(signal_watch& signals, keyboard_host& host, std::string& answer)
{
    // Longer than any answer that means yes; the rest is read and dropped.
    const size_t longest_kept = 16;
    for (;;) {
        int signal = 0;
        wait_outcome outcome = wait_for_user(signals, host, -1, &signal);
        if (outcome == wait_outcome::input_gone)
            return false;
        if (outcome != wait_outcome::input_ready)
            continue;
        char byte = 0;
        ssize_t got = read(STDIN_FILENO, &byte, 1);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            return false;
        if (byte == '\n' || byte == '\r')
            return true;
        if (answer.size() < longest_kept)
            answer += byte;
    }
}

}  // namespace

setup_result may_replace_take(const output_file& take, const take_rule& rule, signal_watch& signals,
                              keyboard_host& host)
{
    const std::string kept =
        "; give " + std::string(take.option) + " a new file, or add --overwrite to replace it";
    const std::string file = std::string("the ") + take.what + " file '" + take.path + "'";
    if (rule.overwrite)
        return succeeded();
    if (!rule.can_ask)
        return failed(file + " holds an earlier take" + kept);
    std::string question = shown_safely(take.path) + " exists; replace it? [y/N] ";
    write_to_terminal(question.data(), question.size());
    std::string answer;
    bool whole_line = read_answer(signals, host, answer);
    // The terminal echoed the Enter that ends a line; the end of input
    // leaves the cursor after the question.
    if (!whole_line)
        write_to_terminal("\n", 1);
    if (whole_line && (answer == "y" || answer == "Y" || answer == "yes"))
        return succeeded();
    return failed(file + " is kept as it was" + kept);
}
