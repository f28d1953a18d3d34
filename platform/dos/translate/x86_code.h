// The 8086 instructions the translator emits, as values: an operation and
// its operands' text.  What each operation does to the flags is a table
// keyed by the operation, so no rule is read back out of emitted text.
#ifndef VELDRAN_PLATFORM_DOS_TRANSLATE_X86_CODE_H
#define VELDRAN_PLATFORM_DOS_TRANSLATE_X86_CODE_H

#include <string>

enum class x86_op {
    add, adc, sub, sbb, cmp, and_, or_, xor_, test, inc, dec, sar, shr, rcr,
    clc, stc, cmc, mov, xchg, lea, not_, cbw, push, pop, pushf, popf,
    call, ret, jmp, je, jne, jc, jnc, jl, jge, js,
    service,  // a macro of services.asm: the operands are its name and arguments
    count
};

struct x86_instruction {
    x86_op op;
    std::string operands;
};

// CF, ZF, SF and OF as the operation leaves them: the bits it writes.
unsigned flags_written_by(x86_op op);

// The line for nasm, without indentation.
std::string text_of(const x86_instruction& instruction);

#endif
