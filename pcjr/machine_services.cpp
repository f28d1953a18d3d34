// platform.h's BIOS video, DOS string and port services, over whichever
// machine the front end bound.  The keyboard (wait_key), the way out
// (exit_program) and pause_for_nops are the front end's own: how to wait and
// how to end differ between a terminal, a test and a web page.
#include "pcjr/machine.h"
#include "platform/platform.h"

namespace {

pcjr_machine* machine = nullptr;

}  // namespace

void bind_machine(pcjr_machine* bound)
{
    machine = bound;
}

void select_text_mode(uint8_t mode)
{
    machine_select_text_mode(*machine, mode);
}

void place_cursor(uint8_t /*page*/, uint8_t row, uint8_t column)
{
    machine_place_cursor(*machine, row, column);
}

void teletype_out(uint8_t character, uint8_t /*page*/, uint8_t /*colour*/)
{
    machine_teletype(*machine, character);
}

void print_dollar_string(const char* text)
{
    machine_print_dollar_string(*machine, text);
}

uint8_t read_port(uint16_t port)
{
    return machine_read_port(*machine, port);
}

void write_port(uint16_t port, uint8_t value)
{
    machine_write_port(*machine, port, value);
}
