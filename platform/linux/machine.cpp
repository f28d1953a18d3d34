#include "platform/linux/machine.h"

#include <time.h>

#include "platform/linux/shutdown.h"
#include "platform/linux/sound_output.h"
#include "platform/platform.h"

host_machine machine;

namespace {

const uint16_t system_control_port = 0x61;
const uint16_t sound_port = 0xC0;
// Ports nobody drives read as all ones on the PC bus.
const uint8_t open_bus = 0xFF;

uint64_t clock_origin_ns = 0;

uint64_t monotonic_ns()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

void notice_to_stderr(const char* line)
{
    fprintf(stderr, "veldran: %s\n", line);
}

void (*notice_sink)(const char*) = notice_to_stderr;

void trace_port(const char* direction, uint16_t port, uint8_t value)
{
    if (machine.trace)
        fprintf(machine.trace, "%s %02x %02x\n", direction, port, value);
}

}  // namespace

void start_machine_clock()
{
    clock_origin_ns = monotonic_ns();
}

uint64_t machine_time_ns()
{
    return monotonic_ns() - clock_origin_ns;
}

void machine_idle()
{
    if (machine.trace)
        fflush(machine.trace);
}

void host_notice(const char* line)
{
    notice_sink(line);
}

void set_notice_sink(void (*sink)(const char* line))
{
    notice_sink = sink ? sink : notice_to_stderr;
}

void select_text_mode(uint8_t mode)
{
    display_set_mode(machine.display, mode);
}

void place_cursor(uint8_t /*page*/, uint8_t row, uint8_t column)
{
    display_place_cursor(machine.display, row, column);
}

void teletype_out(uint8_t character, uint8_t /*page*/, uint8_t /*colour*/)
{
    display_teletype(machine.display, character);
}

void print_dollar_string(const char* text)
{
    for (; *text != '$'; ++text)
        display_teletype(machine.display, static_cast<uint8_t>(*text));
}

uint16_t wait_key()
{
    uint16_t key = 0;
    if (!machine.read_key || !machine.read_key(key)) {
        host_notice("input ended before ESC");
        finish_and_exit(3);
    }
    return key;
}

void exit_program(uint8_t return_code)
{
    finish_and_exit(return_code);
}

uint8_t read_port(uint16_t port)
{
    uint8_t value = port == system_control_port ? machine.system_control : open_bus;
    trace_port("in", port, value);
    return value;
}

void write_port(uint16_t port, uint8_t value)
{
    trace_port("out", port, value);
    if (port == system_control_port)
        machine.system_control = value;
    if (port == system_control_port || port == sound_port)
        sound_output_write(port, value, machine_time_ns());
}

void pause_for_nops(uint8_t /*count*/)
{
    // Writes to the emulated chip take effect at their time stamp; there is
    // no bus to wait for.
}
