#include "platform/dos/translate/x86_code.h"

#include "platform/dos/translate/msp430_abi.h"

namespace {

struct x86_row {
    x86_op op;
    const char* mnemonic;
    unsigned flags_written;
};

// inc and dec leave CF alone; rcr sets neither ZF nor SF; mov, xchg, lea,
// not and cbw set nothing.  A call or a service may leave any flags.
constexpr x86_row x86_rows[] = {
    {x86_op::add, "add", all_flags},
    {x86_op::adc, "adc", all_flags},
    {x86_op::sub, "sub", all_flags},
    {x86_op::sbb, "sbb", all_flags},
    {x86_op::cmp, "cmp", all_flags},
    {x86_op::and_, "and", all_flags},
    {x86_op::or_, "or", all_flags},
    {x86_op::xor_, "xor", all_flags},
    {x86_op::test, "test", all_flags},
    {x86_op::inc, "inc", flag_z | flag_n | flag_v},
    {x86_op::dec, "dec", flag_z | flag_n | flag_v},
    {x86_op::sar, "sar", all_flags},
    {x86_op::shr, "shr", all_flags},
    {x86_op::rcr, "rcr", flag_c | flag_v},
    {x86_op::clc, "clc", flag_c},
    {x86_op::stc, "stc", flag_c},
    {x86_op::cmc, "cmc", flag_c},
    {x86_op::mov, "mov", 0},
    {x86_op::xchg, "xchg", 0},
    {x86_op::lea, "lea", 0},
    {x86_op::not_, "not", 0},
    {x86_op::cbw, "cbw", 0},
    {x86_op::push, "push", 0},
    {x86_op::pop, "pop", 0},
    {x86_op::pushf, "pushf", 0},
    {x86_op::popf, "popf", all_flags},
    {x86_op::call, "call", all_flags},
    {x86_op::ret, "ret", 0},
    {x86_op::jmp, "jmp", 0},
    {x86_op::je, "je", 0},
    {x86_op::jne, "jne", 0},
    {x86_op::jc, "jc", 0},
    {x86_op::jnc, "jnc", 0},
    {x86_op::jl, "jl", 0},
    {x86_op::jge, "jge", 0},
    {x86_op::js, "js", 0},
    {x86_op::service, "", all_flags},
};

constexpr bool rows_in_enum_order()
{
    size_t index = 0;
    for (const x86_row& row : x86_rows)
        if (static_cast<size_t>(row.op) != index++)
            return false;
    return index == static_cast<size_t>(x86_op::count);
}
static_assert(rows_in_enum_order(), "one row for every 8086 operation, in the enum's order");

const x86_row& row_of(x86_op op)
{
    return x86_rows[static_cast<size_t>(op)];
}

}  // namespace

unsigned flags_written_by(x86_op op)
{
    return row_of(op).flags_written;
}

std::string text_of(const x86_operand& operand)
{
    static const char* const names[] = {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di",
                                        "al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"};
    switch (operand.form) {
    case x86_operand::kind::none:
        return "";
    case x86_operand::kind::reg:
        return names[static_cast<size_t>(operand.reg)];
    case x86_operand::kind::value:
        return operand.value;
    case x86_operand::kind::memory:
        break;
    }
    std::string size = operand.size == x86_size::byte   ? "byte "
                       : operand.size == x86_size::word ? "word "
                                                        : "";
    std::string inside = operand.value;
    if (operand.based)
        inside = names[static_cast<size_t>(operand.reg)] + (inside.empty() ? "" : "+" + inside);
    return size + "[" + inside + "]";
}

std::string text_of(const x86_instruction& instruction)
{
    std::string text = instruction.op == x86_op::service ? "" : row_of(instruction.op).mnemonic;
    std::string first = text_of(instruction.first), second = text_of(instruction.second);
    if (!first.empty())
        text += (text.empty() ? "" : " ") + first;
    if (!second.empty())
        text += ", " + second;
    return text;
}
