#include "platform/dos/translate/service_placement.h"

#include "platform/dos/translate/liveness.h"
#include "platform/dos/translate/services.h"

namespace {

// The constant load into the argument's register in the same straight run
// of code before the call, with nothing reading or writing the register
// between: the index of the mov, or -1.
long constant_load_for(const source_file& file, size_t call, int reg)
{
    for (long at = static_cast<long>(call) - 1; at >= 0; --at) {
        const item& before = file.code[static_cast<size_t>(at)];
        if (before.is_label || before.is(instruction_kind::call) ||
            before.is(instruction_kind::jump))
            return -1;
        bool writes = before.operands.size() == 2 && before.operands[1].kind == operand_kind::reg &&
                      before.operands[1].reg == reg;
        if (writes && before.row->destination == destination_use::copy &&
            before.operands[0].kind == operand_kind::immediate)
            return at;
        effects e = effects_of(before);
        if (writes || ((e.read_low | e.read_high | e.write_high) & msp430::bit(reg)))
            return -1;
    }
    return -1;
}

}  // namespace

// Arguments loaded with a constant in the same straight run of code, and
// not read before the call, go to the macro as the constant where it is put
// in line, and the load goes: the call ends their life (the caller does not
// keep r12..r15).
service_placement place_service_call(const source_file& file, size_t index,
                                     const std::map<std::string, int>& calls)
{
    const platform_service& service = *service_named(file.code[index].operands[0].symbol);
    service_placement placement;
    std::vector<std::string> registers;
    bool all_constant = true;
    for (const service_argument& argument : service.arguments) {
        registers.push_back(register_for(argument));
        long load = constant_load_for(file, index, argument.msp430);
        if (load >= 0) {
            const operand& constant = file.code[static_cast<size_t>(load)].operands[0];
            placement.arguments.push_back(file.constant_text(constant, argument.byte));
            placement.folded_loads.push_back(static_cast<size_t>(load));
        } else {
            placement.arguments.push_back(registers.back());
            all_constant = false;
        }
    }
    auto count = calls.find(service.symbol);
    placement.in_line =
        service.always_in_line || all_constant || (count != calls.end() && count->second == 1);
    if (!placement.in_line) {
        placement.arguments = registers;
        placement.folded_loads.clear();
    }
    return placement;
}
