#include "platform/dos/translate/services.h"

#include "platform/dos/translate/msp430_abi.h"
#include "platform/dos/translate/register_map.h"

namespace {

constexpr int first = msp430::first_argument;
constexpr int second = msp430::second_argument;
constexpr int third = msp430::third_argument;

}  // namespace

// symbol, macro, arguments (register, byte or word), returns, always in line
const std::vector<platform_service> platform_services = {
    {"_Z16select_text_modeh", "select_text_mode", {{first, true}}, true, false},
    {"_Z12place_cursorhhh",
     "place_cursor",
     {{first, true}, {second, true}, {third, true}},
     true,
     false},
    {"_Z12teletype_outhhh",
     "teletype_out",
     {{first, true}, {second, true}, {third, true}},
     true,
     false},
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

std::string register_for(const service_argument& argument)
{
    const register_home* home = home_of(argument.msp430);
    return text_of(argument.byte ? home->low : home->word);
}

std::string shared_copy_of(const platform_service& service)
{
    std::string text = std::string(service.symbol) + ":\n    " + service.macro;
    for (size_t i = 0; i < service.arguments.size(); ++i)
        text += (i ? ", " : " ") + register_for(service.arguments[i]);
    return text + "\n    ret\n";
}
