// One-line messages for the person at the machine (playing silently,
// recordings, ...).  They go to standard error, except while the terminal
// front end holds the terminal: then they are kept for its screen, and told
// on standard error once more when the terminal is back, where they stay
// readable after the screen has gone.  Main thread only.
#ifndef VELDRAN_PLATFORM_LINUX_BASE_NOTICES_H
#define VELDRAN_PLATFORM_LINUX_BASE_NOTICES_H

#include <stdint.h>

#include <string>
#include <vector>

class notice_board {
public:
    void post(const std::string& line);

    // From now on kept for the screen.
    void hold_for_screen();
    // Every notice kept, on standard error, and from now on straight there.
    void release_to_standard_error();

    const std::vector<std::string>& held() const { return held_; }
    // Changes with every notice kept, so a screen knows to show it.
    uint32_t generation() const { return generation_; }

private:
    bool holding_ = false;
    std::vector<std::string> held_;
    uint32_t generation_ = 0;
};

#endif
