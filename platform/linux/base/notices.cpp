#include "platform/linux/base/notices.h"

#include "platform/linux/base/errors.h"

void notice_board::post(const std::string& line)
{
    if (!holding_) {
        tell_user(line);
        return;
    }
    held_.push_back(shown_safely(line));
    ++generation_;
}

void notice_board::hold_for_screen()
{
    holding_ = true;
}

void notice_board::release_to_standard_error()
{
    holding_ = false;
    for (const std::string& line : held_)
        tell_user(line);
    held_.clear();
    ++generation_;
}
