// The 8086 instructions the translator emits, as values: an operation and
// its operands, registers by number and memory by base and displacement,
// turned into nasm's text in one place (text_of).  What each operation does
// to the flags is a table keyed by the operation, so no rule is read back
// out of emitted text.
#ifndef VELDRAN_PLATFORM_DOS_TRANSLATE_X86_CODE_H
#define VELDRAN_PLATFORM_DOS_TRANSLATE_X86_CODE_H

#include <stdint.h>

#include <string>

enum class x86_op {
    add,
    adc,
    sub,
    sbb,
    cmp,
    and_,
    or_,
    xor_,
    test,
    inc,
    dec,
    sar,
    shr,
    rcr,
    clc,
    stc,
    cmc,
    mov,
    xchg,
    lea,
    not_,
    cbw,
    push,
    pop,
    pushf,
    popf,
    call,
    ret,
    jmp,
    je,
    jne,
    jc,
    jnc,
    jl,
    jge,
    js,
    service,  // a macro of services.asm: its one operand is the name and the arguments
    count
};

// The 8086's registers in the order of their encoding: the words AX..DI,
// then the bytes AL..BH.
enum class x86_reg : uint8_t { ax, cx, dx, bx, sp, bp, si, di, al, cl, dl, bl, ah, ch, dh, bh };

enum class x86_size : uint8_t { none, byte, word };

// A register; a word or byte in memory at [base+displacement] or at
// [address]; or a value (a number, a symbol, or a macro's name and
// arguments), as nasm reads it.
struct x86_operand {
    enum class kind : uint8_t { none, reg, memory, value };
    kind form = kind::none;
    x86_reg reg = x86_reg::ax;  // the register, or the memory's base
    bool based = false;         // memory: through reg
    x86_size size = x86_size::none;
    std::string value;  // the value; memory's displacement or address

    static x86_operand of(x86_reg r) { return {kind::reg, r, false, x86_size::none, ""}; }
    static x86_operand number(const std::string& text)
    {
        return {kind::value, x86_reg::ax, false, x86_size::none, text};
    }
    static x86_operand at(x86_size size, x86_reg base, const std::string& displacement = "")
    {
        return {kind::memory, base, true, size, displacement};
    }
    static x86_operand at(x86_size size, const std::string& address)
    {
        return {kind::memory, x86_reg::ax, false, size, address};
    }
    bool empty() const { return form == kind::none; }
    bool operator==(const x86_operand& other) const
    {
        return form == other.form && reg == other.reg && based == other.based &&
               size == other.size && value == other.value;
    }
    bool operator!=(const x86_operand& other) const { return !(*this == other); }
};

struct x86_instruction {
    x86_op op;
    x86_operand first = {}, second = {};
};

// CF, ZF, SF and OF as the operation leaves them: the bits it writes.
unsigned flags_written_by(x86_op op);

// An operand, and the line for nasm without indentation.
std::string text_of(const x86_operand& operand);
std::string text_of(const x86_instruction& instruction);

#endif
