#include "platform/dos/translate/services.h"

#include "platform/dos/translate/liveness.h"
#include "platform/dos/translate/register_map.h"

namespace {

constexpr int first = msp430::first_argument;
constexpr int second = msp430::second_argument;
constexpr int third = msp430::third_argument;

}  // namespace

// symbol, macro, arguments (register, byte or word), returns, always in line
const std::vector<platform_service> platform_services = {
    {"_Z16select_text_modeh", "select_text_mode", {{first, true}}, true, false},
    {"_Z12place_cursorhhh", "place_cursor", {{first, true}, {second, true}, {third, true}}, true, false},
    {"_Z12teletype_outhhh", "teletype_out", {{first, true}, {second, true}, {third, true}}, true, false},
    {"_Z8wait_keyv", "wait_key", {}, true, false},
    {"_Z19print_dollar_stringPKc", "print_dollar_string", {{first, false}}, true, false},
    {"_Z12exit_programh", "exit_program", {{first, true}}, false, false},
    {"_Z9read_portt", "read_port", {{first, false}}, true, false},
    {"_Z10write_portth", "write_port", {{first, false}, {second, true}}, true, true},
    {"_Z14pause_for_nopsh", "pause_for_nops", {{first, true}}, true, false},
};

const platform_service* service_named(const std::string& symbol)
{
    for (const platform_service& service : platform_services)
        if (symbol == service.symbol)
            return &service;
    return nullptr;
}

namespace {

std::string register_for(const service_argument& argument)
{
    const register_home* home = home_of(argument.msp430);
    return argument.byte ? home->low : home->word;
}

// The constant load into the argument's register in the same straight run
// of code before the call, with nothing reading or writing the register
// between: the index of the mov, or -1.
long constant_load_for(const source_file& file, size_t call, int reg)
{
    for (long at = static_cast<long>(call) - 1; at >= 0; --at) {
        const item& before = file.code[static_cast<size_t>(at)];
        if (before.is_label || before.is(instruction_kind::call) || before.is(instruction_kind::jump))
            return -1;
        bool writes = before.operands.size() == 2 && before.operands[1].kind == operand_kind::reg &&
                      before.operands[1].reg == reg;
        if (writes && before.row == instruction_named("mov") &&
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
    placement.in_line = service.always_in_line || all_constant || (count != calls.end() && count->second == 1);
    if (!placement.in_line) {
        placement.arguments = registers;
        placement.folded_loads.clear();
    }
    return placement;
}

std::string shared_copy_of(const platform_service& service)
{
    std::string text = std::string(service.symbol) + ":\n    " + service.macro;
    for (size_t i = 0; i < service.arguments.size(); ++i)
        text += (i ? ", " : " ") + register_for(service.arguments[i]);
    return text + "\n    ret\n";
}
