#include "pcjr/machine.h"

namespace {

void tell_of_write(pcjr_machine& machine, uint16_t port, uint8_t value)
{
    if (machine.listener_count == 0)
        return;
    port_write write = {machine_time_ns(machine), port, value};
    for (int index = 0; index < machine.listener_count; ++index)
        machine.listeners[index].written(machine.listeners[index].context, write);
}

void tell_of_read(pcjr_machine& machine, uint16_t port, uint8_t value)
{
    for (int index = 0; index < machine.listener_count; ++index)
        if (machine.listeners[index].read)
            machine.listeners[index].read(machine.listeners[index].context, port, value);
}

}  // namespace

void machine_reset(pcjr_machine& machine, machine_clock clock)
{
    display_set_mode(machine.display, 3);
    machine.system_control = system_control_at_boot;
    machine.clock = clock;
    machine.listener_count = 0;
}

bool machine_listen(pcjr_machine& machine, port_listener listener)
{
    if (machine.listener_count == most_port_listeners)
        return false;
    machine.listeners[machine.listener_count++] = listener;
    return true;
}

uint64_t machine_time_ns(const pcjr_machine& machine)
{
    return machine.clock.now_ns ? machine.clock.now_ns(machine.clock.context) : 0;
}

void machine_select_text_mode(pcjr_machine& machine, uint8_t mode)
{
    display_set_mode(machine.display, mode);
}

void machine_place_cursor(pcjr_machine& machine, uint8_t row, uint8_t column)
{
    display_place_cursor(machine.display, row, column);
}

void machine_teletype(pcjr_machine& machine, uint8_t character)
{
    display_teletype(machine.display, character);
}

void machine_print_dollar_string(pcjr_machine& machine, const char* text)
{
    for (; *text != '$'; ++text)
        display_teletype(machine.display, static_cast<uint8_t>(*text));
}

uint8_t machine_read_port(pcjr_machine& machine, uint16_t port)
{
    uint8_t value = port == system_control_port ? machine.system_control : open_bus;
    tell_of_read(machine, port, value);
    return value;
}

void machine_write_port(pcjr_machine& machine, uint16_t port, uint8_t value)
{
    if (port == system_control_port)
        machine.system_control = value;
    tell_of_write(machine, port, value);
}
