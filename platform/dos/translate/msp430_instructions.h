// What the translator knows of an MSP430 instruction, one row each, as
// LLVM's MSP430InstrInfo.td gives each instruction its uses and definitions
// of the status register, and as decodetree hands each pattern's operation
// to the function of its form: how many operands it takes, the flags it
// reads and writes, what it does with its destination (which decides the
// byte rule: a .b result written to a register clears bits 15..8), the
// function of its form, and the 8086 operation that form emits with the
// flags that operation leaves as the MSP430 would.  The rows themselves
// are instruction_table.cpp; this is their type, at the bottom, so that the
// parser and the forms can read rows without reaching the table.
#ifndef VELDRAN_PLATFORM_DOS_TRANSLATE_MSP430_INSTRUCTIONS_H
#define VELDRAN_PLATFORM_DOS_TRANSLATE_MSP430_INSTRUCTIONS_H

#include <stddef.h>

#include <string>

#include "platform/dos/translate/msp430_abi.h"
#include "platform/dos/translate/x86_code.h"

class file_translator;
// Translates the instruction at `index` of the translator's file.
using form_function = void (*)(file_translator& translator, size_t index);

enum class instruction_kind { operation, jump, call, ret };

// The MSP430's addressing modes as the assembly spells them: rN, #value,
// &address, x(rN), @rN, @rN+, and a label (a jump's target).
enum class operand_kind { reg, immediate, absolute, indexed, indirect, post_increment, label };

constexpr unsigned mode(operand_kind kind)
{
    return 1u << static_cast<unsigned>(kind);
}
constexpr unsigned any_mode = (1u << 7) - 1;

// What the instruction does with its last operand.
enum class destination_use {
    none,   // its one operand is a source (push, jumps, call)
    read,   // read and not written (cmp, bit)
    write,  // written and not read (pop)
    copy,   // written with the source's value and not read (mov)
    read_write,
    low_byte_read_write,  // reads bits 7..0 only, writes the word (sxt)
    word_read_write,      // reads and writes the word, with no byte form (swpb)
};

// An 8086 operation as a form emits it for one instruction: the flags of
// the instruction's row that it leaves as the MSP430 would (a later read of
// any other the instruction writes is refused), and the sense it gives C.
struct x86_effect {
    x86_op op = x86_op::count;
    unsigned as_msp430 = 0;
    carry_sense sense = carry_sense::unknown;
};

struct instruction_row {
    const char* mnemonic;
    int operands;
    // The modes its last operand may have (mode(...) | ...) in clang's
    // assembler: a form it refuses is refused here too, never translated.
    unsigned last_operand_modes;
    instruction_kind kind;
    bool byte_form;  // a .b form exists (the form may still refuse it)
    unsigned flags_read;
    unsigned flags_written;  // as the MSP430 writes them
    destination_use destination;
    form_function translate;
    x86_effect emits;  // the operation the form emits
    // The form's other operation, where it has one: add and sub by one
    // where C is not read; a jump after C of the sense opposite to the
    // 8086's (emits is the jump after C of the same sense).
    x86_effect alternative = {};

    bool writes_destination() const
    {
        return destination != destination_use::none && destination != destination_use::read;
    }
    // A jump that reads no flag is taken always: control never goes on to
    // the next instruction.
    bool always_jumps() const { return kind == instruction_kind::jump && flags_read == 0; }
};

// The assembler's one-operand aliases: the instruction each stands for,
// the source operand it implies (nullptr for a jump's other name), and the
// modes its operand may have, which are not always its instruction's.
struct instruction_alias {
    const char* name;
    const char* stands_for;
    const char* source;
    unsigned operand_modes;
};

// Two instructions in a row that the parser takes as one, so the fusion is
// decided once: the row it puts in the pair's place.
struct instruction_pair {
    const char* first;
    const char* second;
    const instruction_row* row;
};

template <typename T>
struct table_of {
    const T* rows;
    size_t count;
    const T* begin() const { return rows; }
    const T* end() const { return rows + count; }
};

// Every instruction the translator knows, as the parser looks them up.
struct instruction_set {
    table_of<instruction_row> rows;
    table_of<instruction_alias> aliases;
    table_of<instruction_pair> pairs;

    const instruction_row* named(const std::string& mnemonic) const;
    const instruction_alias* alias_named(const std::string& name) const;
    // The row that stands for `first` then `second`, or nullptr.
    const instruction_row* pair_of(const instruction_row& first,
                                   const instruction_row& second) const;
};

#endif
