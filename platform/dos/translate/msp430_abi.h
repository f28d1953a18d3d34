// The MSP430 as clang's code for it uses it: the registers with a fixed
// role, the calling convention's register sets, and the four condition
// flags, which the 8086 keeps where the MSP430 does.
#ifndef VELDRAN_PLATFORM_DOS_TRANSLATE_MSP430_ABI_H
#define VELDRAN_PLATFORM_DOS_TRANSLATE_MSP430_ABI_H

#include <stdint.h>

namespace msp430 {

// r0..r3 are not general registers: r3 is only ever read, as the constant
// generator's 0 (the assembler's short forms of #0, #1, #2, ...).
constexpr int pc = 0;
constexpr int sp = 1;
constexpr int sr = 2;
constexpr int constant_generator = 3;

constexpr uint16_t bit(int reg)
{
    return static_cast<uint16_t>(reg >= 0 ? 1u << reg : 0u);
}

// r12..r15 carry the arguments, in this order, and r12 the result; r11..r15
// are the caller's to save across a call, r4..r10 the callee's.
constexpr int first_argument = 12;
constexpr int second_argument = 13;
constexpr int third_argument = 14;
constexpr int fourth_argument = 15;
constexpr uint16_t argument_registers =
    bit(first_argument) | bit(second_argument) | bit(third_argument) | bit(fourth_argument);
constexpr uint16_t caller_saved_registers = bit(11) | argument_registers;

}  // namespace msp430

// C, Z, N and V, one bit each; the same bits stand for the 8086's CF, ZF,
// SF and OF (PF and AF are never read).
enum : unsigned { flag_c = 1, flag_z = 2, flag_n = 4, flag_v = 8, all_flags = 15 };

// The carry rule.  After an add both carries mean "carry out".  After a
// subtract or compare the MSP430's C is set when there was no borrow, the
// 8086's CF when there was one: the senses are opposite.
enum class carry_sense { unknown, same, inverted };

#endif
