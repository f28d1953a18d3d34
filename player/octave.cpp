#include "player/octave.h"

#include "screen/screen.h"

namespace {

const int8_t lowest_octave = -3;
const int8_t highest_octave = 3;
// 14 is the divider of about 7990 Hz; 1023 is the largest the chip's 10-bit
// register holds.
const uint16_t smallest_raised_divider = 14;
const uint16_t largest_lowered_divider = 1023;

}  // namespace

int8_t octave = 0;

void octave_down()
{
    if (octave == lowest_octave)
        return;
    --octave;
    show_octave();
}

void octave_up()
{
    if (octave == highest_octave)
        return;
    ++octave;
    show_octave();
}

uint16_t scale_divider(uint16_t divider)
{
    if (octave == 0)
        return divider;
    if (octave > 0) {
        uint16_t raised = static_cast<uint16_t>(divider >> octave);
        return raised < smallest_raised_divider ? smallest_raised_divider : raised;
    }
    // The table's largest divider, 428, times 8 still fits in 16 bits.
    uint16_t lowered = static_cast<uint16_t>(divider << -octave);
    return lowered > largest_lowered_divider ? largest_lowered_divider : lowered;
}
