#include "platform/dos/translate/msp430_instructions.h"

#include "platform/dos/translate/forms.h"

namespace {

using kind = instruction_kind;
using use = destination_use;
using sense = carry_sense;

// MSP430 facts (SLAU144, the instruction set): mov, bic, bis and swpb
// leave the flags alone; and, bit and xor set C to "not zero"; rrc and
// addc/subc read C; sxt sets all four.  The senses are the 8086 forms':
// sub, subc and cmp give CF in the opposite sense to C.
const instruction_row instruction_rows[] = {
    // mnemonic, operands, kind, .b, reads, writes, sense, destination, form
    {"mov", 2, kind::operation, true, 0, 0, sense::unknown, use::write, translate_mov},
    {"add", 2, kind::operation, true, 0, all_flags, sense::same, use::read_write, translate_add_or_sub},
    {"addc", 2, kind::operation, true, flag_c, all_flags, sense::same, use::read_write, translate_with_carry},
    {"sub", 2, kind::operation, true, 0, all_flags, sense::inverted, use::read_write, translate_add_or_sub},
    {"subc", 2, kind::operation, true, flag_c, all_flags, sense::inverted, use::read_write, translate_with_carry},
    {"cmp", 2, kind::operation, true, 0, all_flags, sense::inverted, use::read, translate_cmp},
    {"and", 2, kind::operation, true, 0, all_flags, sense::unknown, use::read_write, translate_logic},
    {"bit", 2, kind::operation, true, 0, all_flags, sense::unknown, use::read, translate_logic},
    {"xor", 2, kind::operation, true, 0, all_flags, sense::unknown, use::read_write, translate_logic},
    {"bic", 2, kind::operation, true, 0, 0, sense::unknown, use::read_write, translate_bic},
    {"bis", 2, kind::operation, true, 0, 0, sense::unknown, use::read_write, translate_bis},
    {"rra", 1, kind::operation, true, 0, all_flags, sense::same, use::read_write, translate_rotate},
    {"rrc", 1, kind::operation, true, flag_c, all_flags, sense::same, use::read_write, translate_rotate},
    {"sxt", 1, kind::operation, false, 0, all_flags, sense::unknown, use::low_byte_read_write, translate_sxt},
    {"swpb", 1, kind::operation, false, 0, 0, sense::unknown, use::word_read_write, translate_swpb},
    {"push", 1, kind::operation, true, 0, 0, sense::unknown, use::none, translate_push_or_pop},
    {"pop", 1, kind::operation, true, 0, 0, sense::unknown, use::write, translate_push_or_pop},
    {"call", 1, kind::call, false, 0, all_flags, sense::unknown, use::none, translate_call},
    {"ret", 0, kind::ret, false, 0, 0, sense::unknown, use::none, translate_ret},
    {"clrc", 0, kind::operation, false, 0, flag_c, sense::same, use::none, translate_set_carry},
    {"setc", 0, kind::operation, false, 0, flag_c, sense::same, use::none, translate_set_carry},
    // jumps: ... and the 8086 jump after C of the same sense, and of the opposite one.
    {"jmp", 1, kind::jump, false, 0, 0, sense::unknown, use::none, translate_jump, x86_op::jmp, x86_op::jmp},
    {"jeq", 1, kind::jump, false, flag_z, 0, sense::unknown, use::none, translate_jump, x86_op::je, x86_op::je},
    {"jne", 1, kind::jump, false, flag_z, 0, sense::unknown, use::none, translate_jump, x86_op::jne, x86_op::jne},
    {"jhs", 1, kind::jump, false, flag_c, 0, sense::unknown, use::none, translate_jump, x86_op::jc, x86_op::jnc},
    {"jlo", 1, kind::jump, false, flag_c, 0, sense::unknown, use::none, translate_jump, x86_op::jnc, x86_op::jc},
    {"jl", 1, kind::jump, false, flag_n | flag_v, 0, sense::unknown, use::none, translate_jump, x86_op::jl, x86_op::jl},
    {"jge", 1, kind::jump, false, flag_n | flag_v, 0, sense::unknown, use::none, translate_jump, x86_op::jge, x86_op::jge},
    {"jn", 1, kind::jump, false, flag_n, 0, sense::unknown, use::none, translate_jump, x86_op::js, x86_op::js},
};

const instruction_alias aliases[] = {
    {"inc", "add", "#1"}, {"incd", "add", "#2"}, {"dec", "sub", "#1"}, {"decd", "sub", "#2"},
    {"tst", "cmp", "#0"}, {"clr", "mov", "#0"}, {"inv", "xor", "#-1"},
    {"jz", "jeq", nullptr}, {"jnz", "jne", nullptr}, {"jc", "jhs", nullptr}, {"jnc", "jlo", nullptr},
};

}  // namespace

// clrc writes C and rrc reads it at once: together they read nothing.
const instruction_row clear_carry_then_rotate = {
    "clrc+rrc", 1, kind::operation, true, 0, all_flags, sense::same, use::read_write, translate_rotate};

const instruction_row* instruction_named(const std::string& mnemonic)
{
    for (const instruction_row& row : instruction_rows)
        if (mnemonic == row.mnemonic)
            return &row;
    return nullptr;
}

const instruction_alias* alias_named(const std::string& name)
{
    for (const instruction_alias& alias : aliases)
        if (name == alias.name)
            return &alias;
    return nullptr;
}
