// Giving the terminal back to one that has stopped reading in the middle of
// a frame: CAN first, so that the terminal drops the escape sequence it was
// in, then the bytes that give it back.  The terminal is a pipe that has no
// room for the rest of the frame but, in the tail of its last page, room
// for a few bytes more (a pipe merges a short write into that tail).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/linux/tty/terminal_output.h"

namespace {

const size_t page = 4096;
const size_t pipe_pages = 16;  // Linux's default pipe of 64 KiB
const std::string leave = "\x1b[?1049l\x1b[?25h";

TEST(terminal_give_back, to_a_terminal_stalled_in_a_frame_starts_with_CAN)
{
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    if (fcntl(ends[1], F_GETPIPE_SZ) != static_cast<int>(page * pipe_pages))
        GTEST_SKIP() << "pipes here are not of 16 pages";
    // The frame the terminal took: every page, the last one all but full.
    const size_t taken = page * (pipe_pages - 1) + 100;
    // The frame that waits: more than the last page has room for.
    const std::string waiting(page - 50, 'w');
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(ends[1], STDOUT_FILENO);
        close(ends[0]);
        hold_terminal_output();
        std::string frame(taken, 'f');
        write_to_terminal(frame.data(), frame.size());
        write_to_terminal(waiting.data(), waiting.size());
        release_terminal_output(leave.data(), leave.size());
        _exit(terminal_output_stalled() ? 0 : 1);
    }
    close(ends[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::string arrived;
    char buffer[page];
    for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;)
        arrived.append(buffer, static_cast<size_t>(got));
    close(ends[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the terminal was not seen as stalled";
    ASSERT_GE(arrived.size(), taken);
    EXPECT_EQ(arrived.substr(taken), "\x18" + leave);
}

}  // namespace
