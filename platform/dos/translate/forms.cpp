#include "platform/dos/translate/forms.h"

#include "platform/dos/translate/file_translator.h"

namespace {

using ops = std::vector<x86_instruction>;

std::string pair(const std::string& a, const std::string& b) { return a + ", " + b; }

bool is_register(const operand& o, int reg) { return o.kind == operand_kind::reg && o.reg == reg; }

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
    std::string src, dst;
    bool same_register = false;
    bool destination_register = false;  // an 8086 register, not a word in memory
    long constant = 0x10000;            // the source as a plain number, or 0x10000
    unsigned live = 0;                  // flags read later
};

void translate_status_read(file_translator& t, size_t index);

// false when the source is the status register, which has a form of its own.
bool place_two_operands(file_translator& t, size_t index, two_operands& o)
{
    const item& it = t.at(index);
    o.p = prepare(t, it);
    const operand& source = it.operands[0];
    const operand& destination = it.operands[1];
    if (is_register(source, msp430::sr)) {
        translate_status_read(t, index);
        return false;
    }
    if (source.kind == operand_kind::label)
        refuse(it.line, "a label where a value belongs");
    if (source.kind == operand_kind::post_increment && is_register(destination, source.reg))
        refuse(it.line, "a post-increment of the destination register");
    o.live = t.flags_live(index);
    auto in_8086_memory = [&](const operand& x) {
        return x.in_memory() ||
               (x.kind == operand_kind::reg && x.reg != o.p.swapped_msp430 && t.home(it.line, x.reg).in_memory);
    };
    o.src = t.place(it, source, it.byte, o.p, o.live);
    if (in_8086_memory(source) && in_8086_memory(destination)) {
        // Through BP, which then holds the source: the destination cannot
        // use it as its base, nor a post-increment through it.
        if (it.byte)
            refuse(it.line, "a byte operation between two memory operands");
        if (source.kind == operand_kind::post_increment && !t.home(it.line, source.reg).addresses)
            refuse(it.line, "a post-increment through BP into memory");
        o.p.before.push_back({x86_op::mov, pair(scratch_register, o.src)});
        o.src = scratch_register;
        o.p.scratch_taken = true;
    }
    o.dst = t.place(it, destination, it.byte, o.p, o.live);
    o.same_register = source.kind == operand_kind::reg && is_register(destination, source.reg);
    o.destination_register = destination.kind == operand_kind::reg &&
                             (destination.reg == o.p.swapped_msp430 || !t.home(it.line, destination.reg).in_memory);
    if (source.is_constant())
        o.constant = source.offset;
    return true;
}

// The status register read as a value: clang does so for the carry of
// 32-bit adds and compares.  status_word.asm builds the MSP430's layout (C
// bit 0, Z bit 1, N bit 2, V bit 8) in BP from the 8086 flags, which it
// keeps; CF is turned to the MSP430's sense around it.
void translate_status_read(file_translator& t, size_t index)
{
    const item& it = t.at(index);
    t.require_flags(it, all_flags);
    t.reads_status = true;
    ops main;
    bool inverted = t.flags.carry == carry_sense::inverted;
    if (inverted)
        main.push_back({x86_op::cmc, ""});
    main.push_back({x86_op::call, "msp430_status_word"});
    if (inverted)
        main.push_back({x86_op::cmc, ""});
    const operand& destination = it.operands[1];
    if (destination.kind != operand_kind::reg || it.byte)
        refuse(it.line, "the status register read into anything but a whole register");
    std::string target = t.register_name(it.line, destination.reg, false, placing{});
    bool bic = it.row == instruction_named("bic");
    if (it.row == instruction_named("mov")) {
        main.push_back({x86_op::mov, pair(target, scratch_register)});
    } else if (bic) {
        main.push_back({x86_op::not_, scratch_register});
        main.push_back({x86_op::and_, pair(target, scratch_register)});
    } else {
        refuse(it.line, "the status register read by '" + std::string(it.row->mnemonic) + "'");
    }
    // The call and cmc pairs leave every flag as it was.
    bool save = bic && (t.flags_live(index) & t.flags.known());
    if (save)
        t.emit({x86_op::pushf, ""});
    for (const x86_instruction& instruction : main)
        t.emit(instruction);
    if (save)
        t.emit({x86_op::popf, ""});
    else if (bic)
        t.flags.forget();
}

}  // namespace

void translate_mov(file_translator& t, size_t index)
{
    const item& it = t.at(index);
    two_operands o;
    if (!place_two_operands(t, index, o))
        return;
    const operand& destination = it.operands[1];
    if (it.byte && o.same_register) {
        // mov.b rN, rN only clears the high byte.
        t.finish(index, o.p, {}, 0);
    } else if (it.byte && o.destination_register && it.operands[0].kind == operand_kind::immediate &&
               t.high_byte_live(index, destination.reg)) {
        std::string whole = t.register_name(it.line, destination.reg, false, o.p);
        t.finish(index, o.p, {{x86_op::mov, pair(whole, t.file.constant_text(it.operands[0], true))}}, 0, true);
    } else if (!it.byte && o.destination_register && o.constant == 0 && !(o.live & t.flags.known())) {
        t.finish(index, o.p, {{x86_op::xor_, pair(o.dst, o.dst)}}, 0);
    } else {
        t.finish(index, o.p, {{x86_op::mov, pair(o.dst, o.src)}}, 0);
    }
}

// inc and dec leave CF alone, where add and sub set C: by one (or two, into
// a register) they serve where C is not read.
void translate_add_or_sub(file_translator& t, size_t index)
{
    const item& it = t.at(index);
    two_operands o;
    if (!place_two_operands(t, index, o))
        return;
    bool add = it.row == instruction_named("add");
    bool by_one = o.constant == 1 && !(o.live & flag_c);
    bool by_two = o.constant == 2 && !(o.live & flag_c) && o.destination_register;
    if (by_one || by_two) {
        x86_instruction step{add ? x86_op::inc : x86_op::dec, o.dst};
        t.finish(index, o.p, by_two ? ops{step, step} : ops{step}, flag_z | flag_n | flag_v);
    } else {
        t.finish(index, o.p, {{add ? x86_op::add : x86_op::sub, pair(o.dst, o.src)}}, all_flags);
    }
}

void translate_with_carry(file_translator& t, size_t index)
{
    const item& it = t.at(index);
    two_operands o;
    if (!place_two_operands(t, index, o))
        return;
    t.require_flags(it, flag_c);
    ops main;
    if (t.flags.carry != it.row->sense)
        main.push_back({x86_op::cmc, ""});
    bool add = it.row == instruction_named("addc");
    main.push_back({add ? x86_op::adc : x86_op::sbb, pair(o.dst, o.src)});
    t.finish(index, o.p, main, all_flags);
}

void translate_cmp(file_translator& t, size_t index)
{
    two_operands o;
    if (!place_two_operands(t, index, o))
        return;
    // CF = 0 after test, the borrow-sense C of a compare with zero.
    if (o.constant == 0 && o.destination_register)
        t.finish(index, o.p, {{x86_op::test, pair(o.dst, o.dst)}}, all_flags);
    else
        t.finish(index, o.p, {{x86_op::cmp, pair(o.dst, o.src)}}, all_flags);
}

// The MSP430 sets C to "not zero" after these, and V after xor when both
// operands were negative; the 8086 clears CF and OF.  and and bit clear V
// as well.
void translate_logic(file_translator& t, size_t index)
{
    const item& it = t.at(index);
    two_operands o;
    if (!place_two_operands(t, index, o))
        return;
    bool is_xor = it.row == instruction_named("xor");
    x86_op op = is_xor ? x86_op::xor_ : it.row == instruction_named("and") ? x86_op::and_ : x86_op::test;
    t.finish(index, o.p, {{op, pair(o.dst, o.src)}}, is_xor ? flag_z | flag_n : flag_z | flag_n | flag_v);
}

void translate_bis(file_translator& t, size_t index)
{
    two_operands o;
    if (place_two_operands(t, index, o))
        t.finish(index, o.p, {{x86_op::or_, pair(o.dst, o.src)}}, 0);
}

// dst &= ~src: a constant inverted here, a register through BP.
void translate_bic(file_translator& t, size_t index)
{
    const item& it = t.at(index);
    two_operands o;
    if (!place_two_operands(t, index, o))
        return;
    unsigned long width = it.byte ? 0xFF : 0xFFFF;
    if (it.operands[0].is_constant()) {
        unsigned long inverted = ~static_cast<unsigned long>(o.constant) & width;
        t.finish(index, o.p, {{x86_op::and_, pair(o.dst, std::to_string(inverted))}}, 0);
    } else if (!it.byte && !o.p.scratch_taken) {
        t.finish(index, o.p,
                 {{x86_op::mov, pair(scratch_register, o.src)}, {x86_op::not_, scratch_register},
                  {x86_op::and_, pair(o.dst, scratch_register)}},
                 0);
    } else {
        refuse(it.line, "bic with a source that is not a constant, in bytes or through BP");
    }
}

// rra is sar by one: CF is the bit shifted out, OF is 0, as rra's V.  clrc
// then rrc is shr by one, which sets OF to the old top bit where rrc clears
// V.  rrc alone is rcr, which sets neither ZF nor SF.
void translate_rotate(file_translator& t, size_t index)
{
    const item& it = t.at(index);
    placing p = prepare(t, it);
    std::string text = t.place(it, it.operands[0], it.byte, p, t.flags_live(index));
    if (it.row == instruction_named("rra")) {
        t.finish(index, p, {{x86_op::sar, pair(text, "1")}}, all_flags);
    } else if (it.row == &clear_carry_then_rotate) {
        t.finish(index, p, {{x86_op::shr, pair(text, "1")}}, flag_c | flag_z | flag_n);
    } else {
        t.require_flags(it, flag_c);
        ops main;
        if (t.flags.carry == carry_sense::inverted)
            main.push_back({x86_op::cmc, ""});
        main.push_back({x86_op::rcr, pair(text, "1")});
        t.finish(index, p, main, flag_c);
    }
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

}  // namespace

// cbw sets no flags, where sxt sets all four: they are unknown after.
void translate_sxt(file_translator& t, size_t index)
{
    const item& it = t.at(index);
    placing p = prepare(t, it);
    const register_home& h = register_for_byte_work(t, it);
    x86_instruction via_ax{x86_op::xchg, pair("ax", h.word)};
    bool in_ax = std::string(h.word) == "ax";
    t.finish(index, p, in_ax ? ops{{x86_op::cbw, ""}} : ops{via_ax, {x86_op::cbw, ""}, via_ax}, 0);
}

void translate_swpb(file_translator& t, size_t index)
{
    const item& it = t.at(index);
    placing p = prepare(t, it);
    const register_home& h = register_for_byte_work(t, it);
    x86_instruction via_ax{x86_op::xchg, pair("ax", h.word)};
    if (h.low && !h.in_memory)
        t.finish(index, p, {{x86_op::xchg, pair(h.low, h.high)}}, 0);
    else
        t.finish(index, p, {via_ax, {x86_op::xchg, "al, ah"}, via_ax}, 0);
}

void translate_push_or_pop(file_translator& t, size_t index)
{
    const item& it = t.at(index);
    placing p = prepare(t, it);
    if (it.byte)
        refuse(it.line, "a byte push or pop");
    const operand& o = it.operands[0];
    bool push = it.row == instruction_named("push");
    if (push && o.kind == operand_kind::immediate) {
        // push of a constant needs a 186.
        t.finish(index, p,
                 {{x86_op::mov, pair(scratch_register, t.file.constant_text(o, false))},
                  {x86_op::push, scratch_register}},
                 0);
        return;
    }
    if (o.uses_base() && o.reg == msp430::sp)
        refuse(it.line, "a push or pop of a stack operand");
    std::string text = t.place(it, o, false, p, t.flags_live(index));
    t.finish(index, p, {{push ? x86_op::push : x86_op::pop, text}}, 0);
}

void translate_call(file_translator& t, size_t index)
{
    const item& it = t.at(index);
    const operand& target = it.operands[0];
    if (target.kind != operand_kind::immediate || target.symbol.empty() || target.offset != 0)
        refuse(it.line, "an indirect call ('" + it.text + "')");
    const platform_service* service = service_named(target.symbol);
    if (!service) {
        if (!t.is_defined(target.symbol))
            refuse(it.line, "a call to " + target.symbol +
                                ", which no input defines: a runtime helper or library function "
                                "with no 8086 version");
        t.finish(index, placing{}, {{x86_op::call, t.file.rename(target.symbol)}}, 0);
        return;
    }
    const service_placement& placement = t.placement_of(index);
    if (placement.in_line) {
        std::string list;
        for (size_t i = 0; i < placement.arguments.size(); ++i)
            list += (i ? ", " : " ") + placement.arguments[i];
        t.finish(index, placing{}, {{x86_op::service, service->macro + list}}, 0);
    } else {
        t.shared_services.insert(service->symbol);
        t.finish(index, placing{}, {{x86_op::call, service->symbol}}, 0);
    }
}

void translate_ret(file_translator& t, size_t index) { t.finish(index, placing{}, {{x86_op::ret, ""}}, 0); }

void translate_set_carry(file_translator& t, size_t index)
{
    bool set = t.at(index).row == instruction_named("setc");
    t.finish(index, placing{}, {{set ? x86_op::stc : x86_op::clc, ""}}, flag_c);
}

void translate_jump(file_translator& t, size_t index)
{
    const item& it = t.at(index);
    t.require_flags(it, it.row->flags_read);
    x86_op jump = t.flags.carry == carry_sense::same ? it.row->jump_if_same : it.row->jump_if_inverted;
    t.finish(index, placing{}, {{jump, t.file.rename(it.operands[0].symbol)}}, 0);
}
