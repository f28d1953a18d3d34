#include "platform/dos/translate/register_map.h"

#include "platform/dos/translate/msp430_abi.h"

namespace {

using reg = x86_reg;

x86_operand in_register(reg r)
{
    return x86_operand::of(r);
}
x86_operand none()
{
    return {};
}

// r4..r9: a word each in the image's data, msp430_r4..msp430_r9.
register_home in_memory(int msp430)
{
    std::string name = "msp430_r" + std::to_string(msp430);
    return {msp430,
            x86_operand::at(x86_size::word, name),
            x86_operand::at(x86_size::byte, name),
            x86_operand::at(x86_size::byte, name + "+1"),
            false,
            true};
}

const register_home register_map[] = {
    {msp430::sp, in_register(reg::sp), none(), none(), false, false},
    {10, in_register(reg::bx), in_register(reg::bl), in_register(reg::bh), true, false},
    {11, in_register(reg::di), none(), none(), true, false},
    {12, in_register(reg::dx), in_register(reg::dl), in_register(reg::dh), false, false},
    {13, in_register(reg::ax), in_register(reg::al), in_register(reg::ah), false, false},
    {14, in_register(reg::cx), in_register(reg::cl), in_register(reg::ch), false, false},
    {15, in_register(reg::si), none(), none(), true, false},
    in_memory(4),
    in_memory(5),
    in_memory(6),
    in_memory(7),
    in_memory(8),
    in_memory(9),
};

}  // namespace

const x86_reg scratch_register = x86_reg::bp;
const int stand_in_registers[4] = {10, 13, 14, 12};

const register_home* home_of(int msp430)
{
    for (const register_home& home : register_map)
        if (home.msp430 == msp430)
            return &home;
    return nullptr;
}
