#include "platform/dos/translate/instruction_table.h"

#include "platform/dos/translate/forms.h"

namespace {

using kind = instruction_kind;
using use = destination_use;
using op = x86_op;
constexpr carry_sense same = carry_sense::same;
constexpr carry_sense inverted = carry_sense::inverted;
constexpr unsigned znv = flag_z | flag_n | flag_v;

// The operand modes of clang 14's MSP430 assembler: the double-operand
// format's destination takes no #value and no @rN+; the single-operand
// format's operand no #value; push only a register or a #value, pop only
// a register; a jump only a label.
constexpr unsigned destination =
    any_mode & ~mode(operand_kind::immediate) & ~mode(operand_kind::post_increment);
constexpr unsigned single = any_mode & ~mode(operand_kind::immediate);
constexpr unsigned pushed = mode(operand_kind::reg) | mode(operand_kind::immediate);
constexpr unsigned reg = mode(operand_kind::reg);
constexpr unsigned label = mode(operand_kind::label);

// MSP430 facts (SLAU144, the instruction set): mov, bic, bis and swpb
// leave the flags alone; and, bit and xor set C to "not zero" and xor sets
// V when both operands were negative, where the 8086 clears CF and OF;
// rrc and addc/subc read C; sxt sets all four, cbw none.  rra is sar by
// one (CF the bit shifted out, OF 0 as rra's V); rrc is rcr, which sets
// neither ZF nor SF.  The 8086's sub, sbb and cmp give CF in the sense
// opposite to C; inc and dec leave CF alone.
// One row a line, as a table is read: clang-format 14 has no rule that
// keeps the columns of an array of structs (AlignArrayOfStructures crashes
// on this one), and breaking a row over eleven lines hides what it says.
// clang-format off
const instruction_row rows[] = {
    // mnemonic, operands and the last one's modes, kind, .b, reads, writes, destination, form,
    //     the 8086 operation {op, flags as the MSP430's, sense of C}, the other one
    {"mov", 2, destination, kind::operation, true, 0, 0, use::copy, translate_mov, {op::mov}},
    {"add", 2, destination, kind::operation, true, 0, all_flags, use::read_write, translate_arithmetic,
     {op::add, all_flags, same}, {op::inc, znv}},
    {"addc", 2, destination, kind::operation, true, flag_c, all_flags, use::read_write, translate_with_carry,
     {op::adc, all_flags, same}},
    {"sub", 2, destination, kind::operation, true, 0, all_flags, use::read_write, translate_arithmetic,
     {op::sub, all_flags, inverted}, {op::dec, znv}},
    {"subc", 2, destination, kind::operation, true, flag_c, all_flags, use::read_write, translate_with_carry,
     {op::sbb, all_flags, inverted}},
    {"cmp", 2, destination, kind::operation, true, 0, all_flags, use::read, translate_compare, {op::cmp, all_flags, inverted}},
    {"and", 2, destination, kind::operation, true, 0, all_flags, use::read_write, translate_logic, {op::and_, znv}},
    {"bit", 2, destination, kind::operation, true, 0, all_flags, use::read, translate_logic, {op::test, znv}},
    {"xor", 2, destination, kind::operation, true, 0, all_flags, use::read_write, translate_logic, {op::xor_, flag_z | flag_n}},
    {"bis", 2, destination, kind::operation, true, 0, 0, use::read_write, translate_logic, {op::or_}},
    {"bic", 2, destination, kind::operation, true, 0, 0, use::read_write, translate_with_inverted_source, {op::and_}},
    {"rra", 1, single, kind::operation, true, 0, all_flags, use::read_write, translate_shift, {op::sar, all_flags, same}},
    {"rrc", 1, single, kind::operation, true, flag_c, all_flags, use::read_write, translate_shift, {op::rcr, flag_c, same}},
    {"sxt", 1, single, kind::operation, false, 0, all_flags, use::low_byte_read_write, translate_sxt, {op::cbw}},
    {"swpb", 1, single, kind::operation, false, 0, 0, use::word_read_write, translate_swpb, {op::xchg}},
    {"push", 1, pushed, kind::operation, true, 0, 0, use::none, translate_push_or_pop, {op::push}},
    {"pop", 1, reg, kind::operation, true, 0, 0, use::write, translate_push_or_pop, {op::pop}},
    {"call", 1, any_mode, kind::call, false, 0, all_flags, use::none, translate_call, {op::call}},
    {"ret", 0, 0, kind::ret, false, 0, 0, use::none, translate_ret, {op::ret}},
    {"clrc", 0, 0, kind::operation, false, 0, flag_c, use::none, translate_carry_flag, {op::clc, flag_c, same}},
    {"setc", 0, 0, kind::operation, false, 0, flag_c, use::none, translate_carry_flag, {op::stc, flag_c, same}},
    // jumps: the 8086 jump after C of the same sense, and of the opposite one.
    {"jmp", 1, label, kind::jump, false, 0, 0, use::none, translate_jump, {op::jmp}, {op::jmp}},
    {"jeq", 1, label, kind::jump, false, flag_z, 0, use::none, translate_jump, {op::je}, {op::je}},
    {"jne", 1, label, kind::jump, false, flag_z, 0, use::none, translate_jump, {op::jne}, {op::jne}},
    {"jhs", 1, label, kind::jump, false, flag_c, 0, use::none, translate_jump, {op::jc}, {op::jnc}},
    {"jlo", 1, label, kind::jump, false, flag_c, 0, use::none, translate_jump, {op::jnc}, {op::jc}},
    {"jl", 1, label, kind::jump, false, flag_n | flag_v, 0, use::none, translate_jump, {op::jl}, {op::jl}},
    {"jge", 1, label, kind::jump, false, flag_n | flag_v, 0, use::none, translate_jump, {op::jge}, {op::jge}},
    {"jn", 1, label, kind::jump, false, flag_n, 0, use::none, translate_jump, {op::js}, {op::js}},
};
// clang-format on

// clang's aliases of a double-operand instruction take no @rN either.
constexpr unsigned aliased = destination & ~mode(operand_kind::indirect);

const instruction_alias aliases[] = {
    {"inc", "add", "#1", aliased},  {"incd", "add", "#2", aliased}, {"dec", "sub", "#1", aliased},
    {"decd", "sub", "#2", aliased}, {"tst", "cmp", "#0", aliased},  {"clr", "mov", "#0", aliased},
    {"inv", "xor", "#-1", aliased}, {"jz", "jeq", nullptr, label},  {"jnz", "jne", nullptr, label},
    {"jc", "jhs", nullptr, label},  {"jnc", "jlo", nullptr, label},
};

// clrc then rrc is shr by one: clrc writes C and rrc reads it at once, so
// together they read nothing.  shr sets OF to the old top bit where rrc
// clears V.
const instruction_row clear_carry_then_rotate = {"clrc+rrc",
                                                 1,
                                                 single,
                                                 kind::operation,
                                                 true,
                                                 0,
                                                 all_flags,
                                                 use::read_write,
                                                 translate_shift,
                                                 {op::shr, flag_c | flag_z | flag_n, same}};

const instruction_pair pairs[] = {
    {"clrc", "rrc", &clear_carry_then_rotate},
};

template <typename T, size_t n>
constexpr table_of<T> all_of(const T (&table)[n])
{
    return {table, n};
}

}  // namespace

const instruction_set msp430_instruction_set = {all_of(rows), all_of(aliases), all_of(pairs)};
