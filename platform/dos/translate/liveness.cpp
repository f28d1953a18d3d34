#include "platform/dos/translate/liveness.h"

#include <functional>
#include <set>

#include "platform/dos/translate/services.h"

using msp430::bit;

namespace {

void read_operand(effects& e, const operand& o, bool byte)
{
    if (o.kind == operand_kind::reg) {
        if (o.reg == msp430::sr)
            e.flags_read |= all_flags;
        e.read_low |= bit(o.reg);
        if (!byte)
            e.read_high |= bit(o.reg);
    } else if (o.uses_base()) {
        e.read_low |= bit(o.reg);
        e.read_high |= bit(o.reg);
    }
}

// A call reads its arguments (a service, those it takes) and ends the life
// of the caller-saved registers it does not read.
effects effects_of_call(const item& it)
{
    effects e;
    if (const platform_service* service = service_named(it.operands[0].symbol)) {
        for (const service_argument& argument : service->arguments) {
            e.read_low |= bit(argument.msp430);
            if (!argument.byte)
                e.read_high |= bit(argument.msp430);
        }
    } else {
        e.read_low = e.read_high = msp430::argument_registers;
    }
    e.write_high = static_cast<uint16_t>(msp430::caller_saved_registers & ~e.read_high);
    e.flags_written = it.row->flags_written;
    return e;
}

// Whether control can go on to the next item.
bool falls_through(const item& it)
{
    if (it.is_label)
        return !it.function_end;
    if (it.is(instruction_kind::ret) || it.row->always_jumps())
        return false;
    if (it.is(instruction_kind::call)) {
        const platform_service* service = service_named(it.operands[0].symbol);
        return !service || service->returns;
    }
    const operand& last = it.operands.empty() ? operand{} : it.operands.back();
    bool writes_pc =
        it.row->writes_destination() && last.kind == operand_kind::reg && last.reg == msp430::pc;
    return !writes_pc;
}

std::vector<size_t> successors(const source_file& file, size_t index)
{
    const item& it = file.code[index];
    std::vector<size_t> next;
    if (it.is(instruction_kind::jump)) {
        auto target = file.label_at.find(it.operands[0].symbol);
        if (target == file.label_at.end())
            refuse(it.line, "a jump to " + it.operands[0].symbol + ", which is not in this file");
        next.push_back(target->second);
    }
    size_t following = index + 1;
    if (falls_through(it) && following < file.code.size() && !file.code[following].function_start)
        next.push_back(following);
    return next;
}

// Whether some path after index reaches an instruction for which `reads`
// holds before one for which `writes` does.
bool read_later(const source_file& file, size_t index,
                const std::function<bool(const effects&)>& reads,
                const std::function<bool(const effects&)>& writes)
{
    std::set<size_t> seen;
    std::vector<size_t> work = successors(file, index);
    while (!work.empty()) {
        size_t at = work.back();
        work.pop_back();
        if (!seen.insert(at).second)
            continue;
        effects e = effects_of(file.code[at]);
        if (reads(e))
            return true;
        if (writes(e))
            continue;
        for (size_t next : successors(file, at))
            work.push_back(next);
    }
    return false;
}

}  // namespace

effects effects_of(const item& it)
{
    effects e;
    if (it.is_label)
        return e;
    if (it.is(instruction_kind::call))
        return effects_of_call(it);
    if (it.is(instruction_kind::ret)) {
        e.read_low = e.read_high = msp430::argument_registers;
        return e;
    }
    const instruction_row& row = *it.row;
    e.flags_read = row.flags_read;
    e.flags_written = row.flags_written;
    if (it.operands.empty())
        return e;
    const operand& destination = it.operands.back();
    if (it.operands.size() == 2 || row.destination == destination_use::none)
        read_operand(e, it.operands[0], it.byte);
    if (row.destination == destination_use::none)
        return e;
    if (row.destination == destination_use::low_byte_read_write)
        read_operand(e, destination, true);
    else if (row.destination == destination_use::word_read_write)
        read_operand(e, destination, false);
    else if (destination.kind != operand_kind::reg || (row.destination != destination_use::write &&
                                                       row.destination != destination_use::copy))
        read_operand(e, destination, it.byte);
    if (destination.kind == operand_kind::reg && row.writes_destination() &&
        !(e.read_high & bit(destination.reg)))
        e.write_high |= bit(destination.reg);
    return e;
}

unsigned flags_live_after(const source_file& file, size_t index)
{
    unsigned live = 0;
    for (unsigned flag : {flag_c, flag_z, flag_n, flag_v})
        if (read_later(
                file, index, [flag](const effects& e) { return (e.flags_read & flag) != 0; },
                [flag](const effects& e) { return (e.flags_written & flag) != 0; }))
            live |= flag;
    return live;
}

bool high_byte_live_after(const source_file& file, size_t index, int reg)
{
    uint16_t mask = bit(reg);
    return read_later(
        file, index, [mask](const effects& e) { return (e.read_high & mask) != 0; },
        [mask](const effects& e) { return (e.write_high & mask) != 0; });
}

void refuse_falling_off_functions(const source_file& file)
{
    bool in_function = false;
    for (size_t index = 0; index <= file.code.size(); ++index) {
        bool at_end = index == file.code.size();
        bool boundary = at_end || file.code[index].function_end || file.code[index].function_start;
        if (boundary && in_function && index > 0 && falls_through(file.code[index - 1])) {
            const item& last = file.code[index - 1];
            refuse(last.line, "the function's code runs past its end ('" + last.text +
                                  "' can fall through to what follows)");
        }
        if (!at_end && file.code[index].function_start)
            in_function = true;
        else if (!at_end && file.code[index].function_end)
            in_function = false;
    }
}
