#include "platform/linux/keyboard.h"

#include "platform/linux/notices.h"
#include "platform/linux/shutdown.h"
#include "platform/platform.h"

namespace {

key_source read_key = nullptr;

const int most_idle_steps = 4;
void (*idle_steps[most_idle_steps])();
int idle_step_count = 0;

}  // namespace

void use_key_source(key_source source)
{
    read_key = source;
}

void add_idle_step(void (*step)())
{
    if (idle_step_count == most_idle_steps)
        fail_inside("too many idle steps");
    idle_steps[idle_step_count++] = step;
}

void run_idle_steps()
{
    for (int index = 0; index < idle_step_count; ++index)
        idle_steps[index]();
}

uint16_t wait_key()
{
    uint16_t key = 0;
    if (!read_key || !read_key(key)) {
        host_notice("input ended before ESC");
        finish_and_exit(3);
    }
    return key;
}

void exit_program(uint8_t return_code)
{
    finish_and_exit(return_code);
}

void pause_for_nops(uint8_t /*count*/)
{
    // Writes to the emulated chip take effect at their time stamp; there is
    // no bus to wait for.
}
