// Where each MSP430 register lives on the 8086.  r12..r15 carry arguments
// and results and are used most for bytes, and only AX, BX, CX and DX have
// byte halves, while only BX, SI, DI and BP can address memory: so r10 (a
// byte register and a pointer in the same functions) is BX, the two that
// clang uses mostly as pointers are SI and DI, and r12 and r13 are DX and
// AX, the port and the value of `out dx, al`.  BP is the translator's own
// scratch register: it holds a base address that is not in BX, SI or DI,
// and the stack pointer for x(r1), which the 8086 cannot address.  r4..r9,
// which clang takes last, are words in memory.
#ifndef VELDRAN_PLATFORM_DOS_TRANSLATE_REGISTER_MAP_H
#define VELDRAN_PLATFORM_DOS_TRANSLATE_REGISTER_MAP_H

#include "platform/dos/translate/x86_code.h"

struct register_home {
    int msp430;
    x86_operand word;
    x86_operand low;  // empty: no byte half
    x86_operand high;
    bool addresses;  // usable as a base in [reg+disp]
    bool in_memory;

    bool has_byte_halves() const { return !low.empty(); }
};

// nullptr for r0, r2 and r3, which are not general registers.
const register_home* home_of(int msp430);

extern const x86_reg scratch_register;

// The MSP430 register that lives in AX: cbw extends AL into it, and sxt
// and swpb of a register without byte halves go through it.
constexpr int msp430_in_ax = 13;

// The registers with byte halves, in the order one is taken to stand in
// for a register without them (or one in memory) for one instruction.
extern const int stand_in_registers[4];

#endif
