// The machine's ports as the program sees them: port 0x61 is a latch that
// reads back what was last written to it (start-up reads it to keep its
// other bits), and every access is heard with its value and its time.
#include <gtest/gtest.h>

#include <vector>

#include "pcjr/machine.h"

namespace {

uint64_t fixed_time(void* context)
{
    return *static_cast<uint64_t*>(context);
}

void keep_access(void* context, const port_access& access)
{
    static_cast<std::vector<port_access>*>(context)->push_back(access);
}

TEST(machine_ports, port_0x61_reads_back_what_was_written_last)
{
    uint64_t now = 0;
    pcjr_machine machine;
    machine_reset(machine, {fixed_time, &now});
    EXPECT_EQ(machine_read_port(machine, 0x61), 0x08) << "as the BIOS leaves it";
    for (uint8_t value : {uint8_t{0x68}, uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x9B}, uint8_t{0x60}}) {
        machine_write_port(machine, 0x61, value);
        // The sound port and a port nobody drives are not the latch.
        machine_write_port(machine, 0xC0, 0x9F);
        machine_write_port(machine, 0x62, 0x00);
        EXPECT_EQ(machine_read_port(machine, 0x61), value);
        EXPECT_EQ(machine_read_port(machine, 0x61), value) << "a read changes nothing";
    }
    EXPECT_EQ(machine_read_port(machine, 0xC0), 0xFF) << "the SN76496 cannot be read";
    EXPECT_EQ(machine_read_port(machine, 0x62), 0xFF);
    machine_reset(machine, {fixed_time, &now});
    EXPECT_EQ(machine_read_port(machine, 0x61), 0x08) << "after a reset";
}

TEST(machine_ports, every_access_is_heard_with_its_value_and_time)
{
    uint64_t now = 0;
    pcjr_machine machine;
    machine_reset(machine, {fixed_time, &now});
    std::vector<port_access> heard;
    ASSERT_TRUE(machine_listen(machine, {keep_access, &heard}));
    now = 5;
    machine_write_port(machine, 0x61, 0x68);
    now = 7;
    machine_read_port(machine, 0x61);
    machine_write_port(machine, 0xC0, 0x8E);
    machine_read_port(machine, 0xC0);
    ASSERT_EQ(heard.size(), 4u);
    const port_access expected[] = {
        {5, 0x61, 0x68, true}, {7, 0x61, 0x68, false}, {7, 0xC0, 0x8E, true}, {7, 0xC0, 0xFF, false}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(heard[i].time_ns, expected[i].time_ns) << i;
        EXPECT_EQ(heard[i].port, expected[i].port) << i;
        EXPECT_EQ(heard[i].value, expected[i].value) << i;
        EXPECT_EQ(heard[i].is_write, expected[i].is_write) << i;
    }
}

}  // namespace
