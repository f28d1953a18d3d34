#include "tests/support/fake_platform.h"

#include "platform/platform.h"
#include "player/main_loop.h"
#include "player/octave.h"

fake_machine fake;

namespace {

void record_write(void*, const port_write& write)
{
    fake.bus.push_back({bus::out, write.port, write.value});
}

void record_read(void*, uint16_t port, uint8_t value)
{
    fake.bus.push_back({bus::in, port, value});
}

}  // namespace

void reset_fake(const std::string& keys)
{
    fake = fake_machine();
    fake.keys = keys;
    machine_reset(fake.machine, {nullptr, nullptr});
    machine_listen(fake.machine, {record_write, record_read, nullptr});
    bind_machine(&fake.machine);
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
    for (const bus_event& event : fake.bus)
        if (event.kind == bus::out && event.port == sound_generator_port)
            bytes.push_back(event.value);
    return bytes;
}

uint16_t wait_key()
{
    if (fake.keys.empty())
        throw keys_ran_out();
    uint8_t code = static_cast<uint8_t>(fake.keys[0]);
    fake.keys.erase(0, 1);
    return code;
}

void exit_program(uint8_t return_code)
{
    throw program_exited{return_code};
}

void pause_for_nops(uint8_t count)
{
    fake.bus.push_back({bus::pause, 0, count});
}
