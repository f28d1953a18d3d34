/*
 * Builds the 8086 instructions for one MSP430 instruction at a time, with a function for each
 * shape of instruction. The two-operand forms share a path: a register the 8086 cannot use is
 * exchanged, the source and then the destination are placed, and the form chooses its main
 * instructions from the row, the operands and the flags still to be read. The result goes to
 * finish, which puts it out and updates the flag state. Until then t.flags describes the point
 * before the instruction, so a form has to check or compare flags first.
 */
#include "platform/dos/translate/forms.h"

#include "platform/dos/translate/file_translator.h"
#include "platform/dos/translate/services.h"

namespace {

using ops = std::vector<x86_instruction>;

const x86_operand scratch = x86_operand::of(scratch_register);
const x86_operand one = x86_operand::number("1");

bool is_register(const operand& o, int reg)
{
    return o.kind == operand_kind::reg && o.reg == reg;
}

const instruction_row& row_of(file_translator& t, size_t index)
{
    return *t.at(index).row;
}

// What every operation does first: a register it cannot use as it stands
// exchanged for one it can, and the destinations no form takes refused.
placing prepare(file_translator& t, const item& it)
{
    placing p;
    t.stand_in_for_registers(it, p);
    if (it.operands.empty() || it.row->destination == destination_use::none)
        return p;
    const operand& destination = it.operands.back();
    if (destination.kind == operand_kind::immediate || destination.kind == operand_kind::label)
        refuse(it.line, "a constant as the destination");
    if (is_register(destination, msp430::pc))
        refuse(it.line, "an indirect jump (a write to the program counter)");
    if (is_register(destination, msp430::sr))
        refuse(it.line, "a write to the status register");
    return p;
}

// The two-operand forms' operands, placed: MSP430 `op src, dst` is 8086
// `op dst, src`.
struct two_operands {
    placing p;
    x86_operand src, dst;
    bool same_register = false;
    bool destination_register = false;  // an 8086 register, not a word in memory
    // 0x10000 is one above the largest 16-bit word, so a source that is not a plain number fails
    // the forms' tests for 0, 1 and 2.
    long constant = 0x10000;            // the source as a plain number, or 0x10000
    unsigned live = 0;                  // flags read later
};

two_operands place_two_operands(file_translator& t, size_t index)
{
    const item& it = t.at(index);
    two_operands o;
    o.p = prepare(t, it);
    const operand& source = it.operands[0];
    const operand& destination = it.operands[1];
    if (source.kind == operand_kind::label)
        refuse(it.line, "a label where a value belongs");
    // The increment sits in after and would be added to the result just written: with mov @r14+,
    // r14 the loaded word would end up 2 too high.
    if (source.kind == operand_kind::post_increment && is_register(destination, source.reg))
        refuse(it.line, "a post-increment of the destination register");
    o.live = t.flags_live(index);
    auto in_8086_memory = [&](const operand& x) {
        return x.in_memory() || (x.kind == operand_kind::reg && x.reg != o.p.swapped_msp430 &&
                                 x.reg != msp430::sr && t.home(it.line, x.reg).in_memory);
    };
    o.src = t.place(it, source, it.byte, o.p, o.live);
    if (in_8086_memory(source) && in_8086_memory(destination)) {
        // Through BP, which then holds the source: the destination cannot
        // use it as its base, nor a post-increment through it.
        if (it.byte)
            refuse(it.line, "a byte operation between two memory operands");
        // The increment would be worked out from BP in after, but by then BP holds the loaded word
        // and no longer the address.
        if (source.kind == operand_kind::post_increment && !t.home(it.line, source.reg).addresses)
            refuse(it.line, "a post-increment through BP into memory");
        // Memory to memory becomes two instructions: this load, then the operation with BP as its
        // source. Marking BP as taken makes place refuse a destination that needs it as a base.
        o.p.before.push_back({x86_op::mov, scratch, o.src});
        o.src = scratch;
        o.p.scratch_taken = true;
    }
    o.dst = t.place(it, destination, it.byte, o.p, o.live);
    o.same_register = source.kind == operand_kind::reg && is_register(destination, source.reg);
    o.destination_register =
        destination.kind == operand_kind::reg &&
        (destination.reg == o.p.swapped_msp430 || !t.home(it.line, destination.reg).in_memory);
    if (source.is_constant())
        o.constant = source.offset;
    return o;
}

}  // namespace

// Each branch passes 0 as the flags produced, so finish keeps what was known before, less what the
// chosen instruction disturbs.
void translate_mov(file_translator& t, size_t index)
{
    const item& it = t.at(index);
    two_operands o = place_two_operands(t, index);
    x86_op move = it.row->emits.op;
    const operand& destination = it.operands[1];
    // The main list is empty; finish adds the clearing if the high byte is read later, and
    // otherwise the move itself yields nothing.
    if (it.byte && o.same_register) {
        // mov.b rN, rN only clears the high byte.
        t.finish(index, o.p, {}, 0);
    } else if (it.byte && o.destination_register &&
               it.operands[0].kind == operand_kind::immediate &&
               t.high_byte_live(index, destination.reg)) {
        // Loading the constant into the whole word clears the high half in the same instruction:
        // mov.b #5 becomes a word mov of 5 instead of a 5 into the low half and a 0 into the high
        // one. The final true keeps finish from clearing it again.
        x86_operand whole = t.register_name(it.line, destination.reg, false, o.p);
        t.finish(index, o.p,
                 {{move, whole, x86_operand::number(t.file.constant_text(it.operands[0], true))}},
                 0, true);
    } else if (!it.byte && o.destination_register && o.constant == 0 &&
               !(o.live & t.flags.known())) {
        // xor r, r is the shorter 0, where the flags it sets are not read.
        t.finish(index, o.p, {{x86_op::xor_, o.dst, o.dst}}, 0);
    } else {
        t.finish(index, o.p, {{move, o.dst, o.src}}, 0);
    }
}

void translate_arithmetic(file_translator& t, size_t index)
{
    const instruction_row& row = row_of(t, index);
    two_operands o = place_two_operands(t, index);
    // The step leaves CF alone: by one (or two, into a register) it serves
    // where C is not read.
    bool by_one = o.constant == 1 && !(o.live & flag_c);
    bool by_two = o.constant == 2 && !(o.live & flag_c) && o.destination_register;
    if (by_one || by_two) {
        // The flags claimed come from alternative and not from emits, as the step does not compute
        // C. A C left out there is unknown after finish, which costs nothing because by_one and
        // by_two require that no later instruction reads it.
        x86_instruction step{row.alternative.op, o.dst};
        t.finish(index, o.p, by_two ? ops{step, step} : ops{step}, row.alternative.as_msp430);
    } else {
        t.finish(index, o.p, {{row.emits.op, o.dst, o.src}}, row.emits.as_msp430);
    }
}

void translate_with_carry(file_translator& t, size_t index)
{
    const item& it = t.at(index);
    two_operands o = place_two_operands(t, index);
    t.require_flags(it, flag_c);
    ops main;
    // The C left by an earlier instruction may be in the opposite sense to the one this operation
    // consumes. The cmc stands right before it, and t.flags.carry is not changed by hand: finish
    // takes the new sense from the row when the operation produces C.
    if (t.flags.carry != it.row->emits.sense)
        main.push_back({x86_op::cmc});
    main.push_back({it.row->emits.op, o.dst, o.src});
    t.finish(index, o.p, main, it.row->emits.as_msp430);
}

// The short form names the destination twice, which the 8086 allows for a register but not for a
// word in memory, so a memory word is compared with 0 by the row's own operation.
void translate_compare(file_translator& t, size_t index)
{
    const instruction_row& row = row_of(t, index);
    two_operands o = place_two_operands(t, index);
    // test r, r compares with zero, shorter: CF = 0, the borrow-sense C of
    // a compare with zero, and OF = 0.
    if (o.constant == 0 && o.destination_register)
        t.finish(index, o.p, {{x86_op::test, o.dst, o.dst}}, row.emits.as_msp430);
    else
        t.finish(index, o.p, {{row.emits.op, o.dst, o.src}}, row.emits.as_msp430);
}

// Flags the row writes but as_msp430 leaves out become unknown in finish, so a later instruction
// that requires them is refused instead of reading a wrong value.
void translate_logic(file_translator& t, size_t index)
{
    const instruction_row& row = row_of(t, index);
    two_operands o = place_two_operands(t, index);
    t.finish(index, o.p, {{row.emits.op, o.dst, o.src}}, row.emits.as_msp430);
}

// dst op= ~src: a constant inverted here, a register through BP (where the
// source is already, when it was read into it).
void translate_with_inverted_source(file_translator& t, size_t index)
{
    const item& it = t.at(index);
    two_operands o = place_two_operands(t, index);
    const x86_effect& effect = it.row->emits;
    unsigned long width = it.byte ? 0xFF : 0xFFFF;
    if (it.operands[0].is_constant()) {
        // The mask cuts the result to the operand's width: #8 gives 0xFFF7, written as 65527, for
        // a word and 0xF7, written as 247, for a byte. Without it the upper bits of the unsigned
        // long would be set as well.
        unsigned long inverted = ~static_cast<unsigned long>(o.constant) & width;
        t.finish(index, o.p, {{effect.op, o.dst, x86_operand::number(std::to_string(inverted))}},
                 effect.as_msp430);
    } else if (!it.byte && (!o.p.scratch_taken || o.src == scratch)) {
        // The copy in BP is inverted, so the source keeps its own value. That needs BP free or
        // already holding the source; when it is the base of an operand, the copy would overwrite
        // the address. Bytes are left out because BP has no byte halves.
        ops main;
        if (o.src != scratch)
            main.push_back({x86_op::mov, scratch, o.src});
        main.push_back({x86_op::not_, scratch});
        main.push_back({effect.op, o.dst, scratch});
        t.finish(index, o.p, main, effect.as_msp430);
    } else {
        refuse(it.line, "'" + std::string(it.row->mnemonic) +
                            "' with a source that is not a constant, in bytes or through BP");
    }
}

void translate_shift(file_translator& t, size_t index)
{
    const item& it = t.at(index);
    placing p = prepare(t, it);
    x86_operand text = t.place(it, it.operands[0], it.byte, p, t.flags_live(index));
    ops main;
    // Only a row that reads C needs it known and in the row's sense; the others can be translated
    // even where C is unknown.
    if (it.row->flags_read & flag_c) {
        t.require_flags(it, flag_c);
        if (t.flags.carry != it.row->emits.sense)
            main.push_back({x86_op::cmc});
    }
    main.push_back({it.row->emits.op, text, one});
    t.finish(index, p, main, it.row->emits.as_msp430);
}

namespace {

// sxt and swpb work on a register; through AX where it has no byte halves
// of its own.
const register_home& register_for_byte_work(file_translator& t, const item& it)
{
    const operand& destination = it.operands[0];
    if (destination.kind != operand_kind::reg)
        refuse(it.line, "'" + std::string(it.row->mnemonic) + "' of a memory operand");
    const register_home& h = t.home(it.line, destination.reg);
    if (destination.reg == msp430::sp)
        refuse(it.line, "'" + std::string(it.row->mnemonic) + "' of the stack pointer");
    return h;
}

// Meant to be put out in pairs: the first brings the value into AX and parks AX in the register's
// home, the second returns the result and restores AX. A register that already lives in AX must
// not come here.
x86_instruction exchange_with_ax(const register_home& h)
{
    return {x86_op::xchg, home_of(msp430_in_ax)->word, h.word};
}

}  // namespace

// cbw extends AL into AX.
void translate_sxt(file_translator& t, size_t index)
{
    const item& it = t.at(index);
    placing p = prepare(t, it);
    const register_home& h = register_for_byte_work(t, it);
    x86_instruction extend{it.row->emits.op};
    // cbw works on AX alone. A register elsewhere holding 0x0080 is exchanged into AX, becomes
    // 0xFF80 there, and is exchanged back.
    bool in_ax = h.msp430 == msp430_in_ax;
    t.finish(index, p, in_ax ? ops{extend} : ops{exchange_with_ax(h), extend, exchange_with_ax(h)},
             it.row->emits.as_msp430);
}

void translate_swpb(file_translator& t, size_t index)
{
    const item& it = t.at(index);
    placing p = prepare(t, it);
    const register_home& h = register_for_byte_work(t, it);
    // The two halves are exchanged with each other, so 0x1234 becomes 0x3412. Both must lie in an
    // 8086 register, as xchg cannot take two memory operands; a register in memory or without
    // halves therefore goes through AX.
    const register_home& halves = h.has_byte_halves() && !h.in_memory ? h : *home_of(msp430_in_ax);
    x86_instruction swap{it.row->emits.op, halves.low, halves.high};
    // Equal addresses mean that halves refers to the register's own home, so no detour through AX
    // is needed.
    t.finish(index, p,
             &halves == &h ? ops{swap} : ops{exchange_with_ax(h), swap, exchange_with_ax(h)},
             it.row->emits.as_msp430);
}

void translate_push_or_pop(file_translator& t, size_t index)
{
    const item& it = t.at(index);
    placing p = prepare(t, it);
    if (it.byte)
        refuse(it.line, "a byte push or pop");
    const operand& o = it.operands[0];
    x86_op op = it.row->emits.op;
    // BP is free at this point because place has not been called, and its value need not outlast
    // the instruction.
    if (o.kind == operand_kind::immediate) {
        // push of a constant needs a 186 (and a pop into one was refused as
        // a constant destination).
        t.finish(index, p,
                 {{x86_op::mov, scratch, x86_operand::number(t.file.constant_text(o, false))},
                  {op, scratch}},
                 it.row->emits.as_msp430);
        return;
    }
    if (o.uses_base() && o.reg == msp430::sp)
        refuse(it.line, "a push or pop of a stack operand");
    // A register with its home in memory needs no detour, since the 8086 can push and pop a memory
    // word directly.
    x86_operand text = t.place(it, o, false, p, t.flags_live(index));
    t.finish(index, p, {{op, text}}, it.row->emits.as_msp430);
}

void translate_call(file_translator& t, size_t index)
{
    const item& it = t.at(index);
    const operand& target = it.operands[0];
    x86_op call = it.row->emits.op;
    // Only a call to a plain symbol passes. A register, a memory operand, a bare number or a
    // symbol with an offset is refused before the name is looked up.
    if (target.kind != operand_kind::immediate || target.symbol.empty() || target.offset != 0)
        refuse(it.line, "an indirect call ('" + it.text + "')");
    // Services are looked up first, so a service name needs no definition in the input.
    const platform_service* service = service_named(target.symbol);
    if (!service) {
        if (!t.is_defined(target.symbol))
            refuse(it.line, "a call to " + target.symbol +
                                ", which no input defines: a runtime helper or library function "
                                "with no 8086 version");
        t.finish(index, placing{}, {{call, x86_operand::number(t.file.rename(target.symbol))}}, 0);
        return;
    }
    // The entry was made by the first pass of run, which finds services by the same lookup;
    // placement_of throws if there is none.
    const service_placement& placement = t.placement_of(index);
    if (placement.in_line) {
        // Arguments a and b give " a, b" after the macro's name; with no arguments the name stands
        // alone.
        std::string list;
        for (size_t i = 0; i < placement.arguments.size(); ++i)
            list += (i ? ", " : " ") + placement.arguments[i];
        t.finish(index, placing{}, {{x86_op::service, x86_operand::number(service->macro + list)}},
                 0);
    } else {
        t.shared_services.insert(service->symbol);
        t.finish(index, placing{}, {{call, x86_operand::number(service->symbol)}}, 0);
    }
}

void translate_ret(file_translator& t, size_t index)
{
    t.finish(index, placing{}, {{row_of(t, index).emits.op}}, 0);
}

// The row's operation and its sense have to agree, because finish records C in that sense and
// later jumps and carry operations rely on it.
void translate_carry_flag(file_translator& t, size_t index)
{
    const instruction_row& row = row_of(t, index);
    t.finish(index, placing{}, {{row.emits.op}}, row.emits.as_msp430);
}

void translate_jump(file_translator& t, size_t index)
{
    const item& it = t.at(index);
    t.require_flags(it, it.row->flags_read);
    // After comparing 5 with 3 there is no borrow, so CF = 0 while the MSP430's C is 1: a jump on
    // C set must then test for CF clear, which is the alternative. An unknown carry picks the
    // alternative too, so a row whose jump does not read C needs a fitting operation in both
    // places.
    x86_op jump = t.flags.carry == carry_sense::same ? it.row->emits.op : it.row->alternative.op;
    // The target goes through the same rename as the labels in run, so the two spellings match.
    t.finish(index, placing{}, {{jump, x86_operand::number(t.file.rename(it.operands[0].symbol))}},
             0);
}
