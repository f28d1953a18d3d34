#include "platform/dos/translate/register_map.h"

#include "platform/dos/translate/msp430_abi.h"

namespace {

const register_home register_map[] = {
    {msp430::sp, "sp", nullptr, nullptr, false, false},
    {10, "bx", "bl", "bh", true, false},
    {11, "di", nullptr, nullptr, true, false},
    {12, "dx", "dl", "dh", false, false},
    {13, "ax", "al", "ah", false, false},
    {14, "cx", "cl", "ch", false, false},
    {15, "si", nullptr, nullptr, true, false},
    {4, "word [msp430_r4]", "byte [msp430_r4]", "byte [msp430_r4+1]", false, true},
    {5, "word [msp430_r5]", "byte [msp430_r5]", "byte [msp430_r5+1]", false, true},
    {6, "word [msp430_r6]", "byte [msp430_r6]", "byte [msp430_r6+1]", false, true},
    {7, "word [msp430_r7]", "byte [msp430_r7]", "byte [msp430_r7+1]", false, true},
    {8, "word [msp430_r8]", "byte [msp430_r8]", "byte [msp430_r8+1]", false, true},
    {9, "word [msp430_r9]", "byte [msp430_r9]", "byte [msp430_r9+1]", false, true},
};

}  // namespace

const char scratch_register[] = "bp";
const int stand_in_registers[4] = {10, 13, 14, 12};

const register_home* home_of(int msp430)
{
    for (const register_home& home : register_map)
        if (home.msp430 == msp430)
            return &home;
    return nullptr;
}
