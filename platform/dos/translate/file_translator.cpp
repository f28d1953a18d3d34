#include "platform/dos/translate/file_translator.h"

#include "platform/dos/translate/liveness.h"
#include "platform/dos/translate/services.h"

namespace {

const x86_operand scratch = x86_operand::of(scratch_register);

}  // namespace

file_translator::file_translator(const source_file& source,
                                 const std::map<std::string, int>& service_calls,
                                 const std::set<std::string>& defined_anywhere)
    : file(source), service_calls_(service_calls), defined_anywhere_(defined_anywhere)
{
}

void file_translator::run()
{
    for (size_t index = 0; index < file.code.size(); ++index) {
        const item& it = at(index);
        if (it.is(instruction_kind::call) && service_named(it.operands[0].symbol)) {
            service_placement placement = place_service_call(file, index, service_calls_);
            deleted_.insert(placement.folded_loads.begin(), placement.folded_loads.end());
            service_placements_[index] = placement;
        }
    }
    for (size_t index = 0; index < file.code.size(); ++index) {
        const item& it = at(index);
        if (it.is_label) {
            if (it.function_start || functions.empty())
                functions.push_back({it.function_start ? it.label : "", {}});
            flags.forget();
            if (!it.function_end)
                functions.back().lines.push_back(file.rename(it.label) + ":");
            continue;
        }
        if (functions.empty())
            functions.push_back({"", {}});
        if (deleted_.count(index))
            continue;
        try {
            it.row->translate(*this, index);
        } catch (const std::exception& e) {
            throw translator_bug(file.name + ":" + std::to_string(it.line) + ": " + e.what());
        }
    }
}

unsigned file_translator::flags_live(size_t index) const
{
    return flags_live_after(file, index);
}

// The byte rule.  A byte operation into a register clears bits 15..8 on
// the MSP430, and clang relies on it; on the 8086 the high half keeps what
// it had.  The translation clears it where a later instruction reads it,
// and only there.
bool file_translator::high_byte_live(size_t index, int reg) const
{
    return high_byte_live_after(file, index, reg);
}

bool file_translator::is_defined(const std::string& symbol) const
{
    return defined_anywhere_.count(symbol) || file.defined.count(symbol);
}

const register_home& file_translator::home(int line, int reg)
{
    const register_home* found = home_of(reg);
    if (!found) {
        if (reg == msp430::pc || reg == msp430::sr || reg == msp430::constant_generator)
            refuse(line, "r" + std::to_string(reg) + " used as a general register");
        refuse(line, "r" + std::to_string(reg) + " has no 8086 home");
    }
    if (found->in_memory)
        memory_registers.insert(reg);
    return *found;
}

x86_operand file_translator::register_name(int line, int reg, bool byte, const placing& p)
{
    const register_home* h = &home(line, reg);
    if (reg == p.swapped_msp430)
        h = p.stand_in;
    if (byte && !h->has_byte_halves())
        refuse(line, "a byte operation on r" + std::to_string(reg) + ", whose 8086 register " +
                         text_of(h->word) + " has no byte half");
    return byte ? h->low : h->word;
}

x86_operand file_translator::place(const item& it, const operand& o, bool byte, placing& p,
                                   unsigned live)
{
    x86_size size = byte ? x86_size::byte : x86_size::word;
    switch (o.kind) {
    case operand_kind::reg:
        if (o.reg == msp430::sr)
            return read_status_register(it, byte, p);
        return register_name(it.line, o.reg, byte, p);
    case operand_kind::immediate:
        return x86_operand::number(file.constant_text(o, byte));
    case operand_kind::absolute:
        return x86_operand::at(size, file.value_text(o));
    case operand_kind::label:
        refuse(it.line, "a label where a value belongs");
    case operand_kind::indexed:
    case operand_kind::indirect:
    case operand_kind::post_increment:
        break;
    }
    const register_home* base = &home(it.line, o.reg);
    if (o.reg == p.swapped_msp430)
        base = p.stand_in;
    x86_reg base_register = base->word.reg;
    if (!base->addresses) {
        if (p.scratch_taken)
            refuse(it.line, "two operands that both need BP as their base");
        p.scratch_taken = true;
        p.before.push_back({x86_op::mov, scratch, base->word});
        base_register = scratch_register;
    }
    std::string displacement = o.kind == operand_kind::indexed ? file.value_text(o) : "0";
    if (o.kind == operand_kind::post_increment) {
        std::string step = byte ? "1" : "2";
        if (base->in_memory) {
            p.after.push_back(
                {x86_op::lea, scratch, x86_operand::at(x86_size::none, scratch_register, step)});
            p.after.push_back({x86_op::mov, base->word, scratch});
        } else if (!live && base->addresses) {
            for (int i = 0; i < (byte ? 1 : 2); ++i)
                p.after.push_back({x86_op::inc, base->word});
        } else {
            p.after.push_back(
                {x86_op::lea, base->word, x86_operand::at(x86_size::none, base_register, step)});
        }
    }
    return x86_operand::at(size, base_register, displacement == "0" ? "" : displacement);
}

// The status register read as a value: clang does so for the carry of
// 32-bit adds and compares.  status_word.asm builds the MSP430's layout (C
// bit 0, Z bit 1, N bit 2, V bit 8) in BP from the 8086 flags, which it
// keeps; CF is turned to the MSP430's sense around it and back.
x86_operand file_translator::read_status_register(const item& it, bool byte, placing& p)
{
    if (byte)
        refuse(it.line, "the status register read as a byte");
    if (p.scratch_taken)
        refuse(it.line, "the status register read where BP is taken");
    require_flags(it, all_flags);
    reads_status = true;
    bool inverted = flags.carry == carry_sense::inverted;
    if (inverted)
        p.flags_kept.push_back({x86_op::cmc});
    p.flags_kept.push_back({x86_op::call, x86_operand::number("msp430_status_word")});
    if (inverted)
        p.flags_kept.push_back({x86_op::cmc});
    p.scratch_taken = true;
    return scratch;
}

// A register operand the 8086 cannot use as it stands: r11 or r15 (DI, SI)
// in a byte operation, or r4..r9 (in memory) where the other operand is in
// memory too.  For the length of the instruction it is exchanged with a
// register that the instruction does not name (xchg leaves the flags
// alone, and takes a word in memory as well).
void file_translator::stand_in_for_registers(const item& it, placing& p)
{
    std::set<int> named;
    int needs = -1;
    auto in_memory = [](const operand& o) {
        return o.in_memory() ||
               (o.kind == operand_kind::reg && home_of(o.reg) && home_of(o.reg)->in_memory);
    };
    bool both_in_memory =
        it.operands.size() == 2 && in_memory(it.operands[0]) && in_memory(it.operands[1]);
    for (const operand& o : it.operands) {
        if (o.kind == operand_kind::reg || o.uses_base())
            named.insert(o.reg);
        if (o.kind != operand_kind::reg || !home_of(o.reg))
            continue;
        const register_home& h = *home_of(o.reg);
        bool must = (it.byte && !h.has_byte_halves()) || (h.in_memory && both_in_memory);
        // The destination, when both could.
        if (must && (needs < 0 || !(it.byte && !home_of(needs)->has_byte_halves())))
            needs = o.reg;
    }
    for (const operand& o : it.operands)
        if (it.byte && o.kind == operand_kind::reg && o.reg != needs && home_of(o.reg) &&
            !home_of(o.reg)->has_byte_halves())
            refuse(it.line, "a byte operation between two registers without byte halves");
    if (needs < 0)
        return;
    for (int candidate : stand_in_registers) {
        if (!named.count(candidate)) {
            p.swapped_msp430 = needs;
            p.stand_in = home_of(candidate);
            x86_instruction swap{x86_op::xchg, p.stand_in->word, home(it.line, needs).word};
            p.before.insert(p.before.begin(), swap);
            p.restore = swap;
            return;
        }
    }
    refuse(it.line, "no byte register free to stand in for r" + std::to_string(needs));
}

void file_translator::emit(const x86_instruction& instruction)
{
    functions.back().lines.push_back("    " + text_of(instruction));
}

void file_translator::finish(size_t index, placing p, const std::vector<x86_instruction>& main,
                             unsigned produces, bool whole_register)
{
    const item& it = at(index);
    const instruction_row& row = *it.row;
    const operand* destination = it.operands.empty() ? nullptr : &it.operands.back();
    if (it.byte && !whole_register && row.writes_destination() && destination &&
        destination->kind == operand_kind::reg && high_byte_live(index, destination->reg)) {
        const register_home* h =
            destination->reg == p.swapped_msp430 ? p.stand_in : &home(it.line, destination->reg);
        // mov leaves the flags alone.
        p.after.push_back({x86_op::mov, h->high, x86_operand::number("0")});
    }

    unsigned live = flags_live(index);
    unsigned changed = 0, after_changed = 0;
    for (const x86_instruction& instruction : p.before)
        changed |= flags_written_by(instruction.op);
    for (const x86_instruction& instruction : main)
        changed |= flags_written_by(instruction.op);
    for (const x86_instruction& instruction : p.after)
        after_changed |= flags_written_by(instruction.op);
    bool save = ((changed | after_changed) & ~row.flags_written & live & flags.known()) != 0;
    if (save)
        emit({x86_op::pushf});
    const std::vector<x86_instruction>* parts[] = {&p.flags_kept, &p.before, &main, &p.after};
    for (const std::vector<x86_instruction>* part : parts)
        for (const x86_instruction& instruction : *part)
            emit(instruction);
    if (!p.restore.first.empty())
        emit(p.restore);
    unsigned made = row.flags_written & produces & ~after_changed;
    if (save) {
        emit({x86_op::popf});
        changed = after_changed = 0;
        made = 0;
    }
    unsigned valid = (flags.known() & ~row.flags_written & ~changed & ~after_changed) | made;
    flag_state next;
    next.valid = valid & ~flag_c;
    if (valid & flag_c)
        next.carry = (made & flag_c) ? row.emits.sense : flags.carry;
    flags = next;
}

void file_translator::require_flags(const item& it, unsigned needed) const
{
    unsigned missing = needed & ~flags.known();
    if (!missing)
        return;
    std::string names;
    for (auto [flag, name] : {std::pair<unsigned, const char*>{flag_c, "C"},
                              {flag_z, "Z"},
                              {flag_n, "N"},
                              {flag_v, "V"}})
        if (missing & flag)
            names += names.empty() ? name : std::string(", ") + name;
    refuse(it.line,
           "'" + it.text + "' reads the flag(s) " + names +
               ", which the 8086 code before it does not reproduce (after a label, a call, "
               "or an instruction whose 8086 form sets them differently)");
}
