// The machine's ports as the program sees them: port 0x61 is a latch that
// reads back what was last written to it (start-up reads it to keep its
// other bits), and every access is heard with its value, a write with its time.
#include <gtest/gtest.h>

#include <vector>

#include "pcjr/machine.h"

namespace {

uint64_t fixed_time(void* context)
{
    return *static_cast<uint64_t*>(context);
}

// A write keeps its time; a read is heard without one.
struct heard_access {
    uint64_t time_ns;
    uint16_t port;
    uint8_t value;
    bool is_write;
};

void keep_write(void* context, const port_write& write)
{
    static_cast<std::vector<heard_access>*>(context)->push_back(
        {write.time_ns, write.port, write.value, true});
}

void keep_read(void* context, uint16_t port, uint8_t value)
{
    static_cast<std::vector<heard_access>*>(context)->push_back({0, port, value, false});
}

TEST(machine_ports, port_0x61_reads_back_what_was_written_last)
{
    uint64_t now = 0;
    pcjr_machine machine;
    machine_reset(machine, {fixed_time, &now});
    EXPECT_EQ(machine_read_port(machine, 0x61), 0x08) << "as the BIOS leaves it";
    for (uint8_t value :
         {uint8_t{0x68}, uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x9B}, uint8_t{0x60}}) {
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
    std::vector<heard_access> heard;
    ASSERT_TRUE(machine_listen(machine, {keep_write, keep_read, &heard}));
    now = 5;
    machine_write_port(machine, 0x61, 0x68);
    now = 7;
    machine_read_port(machine, 0x61);
    machine_write_port(machine, 0xC0, 0x8E);
    machine_read_port(machine, 0xC0);
    ASSERT_EQ(heard.size(), 4u);
    const heard_access expected[] = {{5, 0x61, 0x68, true},
                                     {0, 0x61, 0x68, false},
                                     {7, 0xC0, 0x8E, true},
                                     {0, 0xC0, 0xFF, false}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(heard[i].time_ns, expected[i].time_ns) << i;
        EXPECT_EQ(heard[i].port, expected[i].port) << i;
        EXPECT_EQ(heard[i].value, expected[i].value) << i;
        EXPECT_EQ(heard[i].is_write, expected[i].is_write) << i;
    }
}

}  // namespace
