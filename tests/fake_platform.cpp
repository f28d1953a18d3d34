#include "tests/fake_platform.h"

#include "platform/platform.h"
#include "player/main_loop.h"
#include "player/octave.h"

fake_machine fake;

void reset_fake(const std::string& keys)
{
    fake = fake_machine();
    fake.keys = keys;
    octave = 0;
}

int run_program_on_fake()
{
    try {
        run_keyboard();
    } catch (const program_exited& exited) {
        return exited.return_code;
    } catch (const keys_ran_out&) {
        return -1;
    }
}

std::vector<uint8_t> sound_bytes()
{
    std::vector<uint8_t> bytes;
    for (const port_access& access : fake.ports)
        if (access.is_write && access.port == 0xC0)
            bytes.push_back(access.value);
    return bytes;
}

void select_text_mode(uint8_t mode)
{
    display_set_mode(fake.display, mode);
}

void place_cursor(uint8_t, uint8_t row, uint8_t column)
{
    display_place_cursor(fake.display, row, column);
}

void teletype_out(uint8_t character, uint8_t, uint8_t)
{
    display_teletype(fake.display, character);
}

uint16_t wait_key()
{
    if (fake.keys.empty())
        throw keys_ran_out();
    uint8_t code = static_cast<uint8_t>(fake.keys[0]);
    fake.keys.erase(0, 1);
    return code;
}

void print_dollar_string(const char* text)
{
    for (; *text != '$'; ++text)
        display_teletype(fake.display, static_cast<uint8_t>(*text));
}

void exit_program(uint8_t return_code)
{
    throw program_exited{return_code};
}

uint8_t read_port(uint16_t port)
{
    uint8_t value = port == 0x61 ? fake.system_control : 0xFF;
    fake.ports.push_back({false, port, value});
    return value;
}

void write_port(uint16_t port, uint8_t value)
{
    if (port == 0x61)
        fake.system_control = value;
    fake.ports.push_back({true, port, value});
}

void pause_for_nops(uint8_t)
{
    ++fake.nop_pauses;
}
