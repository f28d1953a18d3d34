// The queue between the key loop and the audio thread.
#include <gtest/gtest.h>

#include <thread>

#include "platform/linux/audio/write_queue.h"

namespace {

// Checks both ends of the queue: push refuses a write once the queue is full, peek leaves the
// front write in place, and drop and pop both remove it. The first test fills and drains on one
// thread; the second has a producer and a consumer running at once, each yielding and trying again
// when the queue is full or empty.
TEST(write_queue, holds_its_capacity_and_no_more_and_keeps_the_order)
{
    static write_queue<8> queue;
    for (uint8_t i = 0; i < 8; ++i)
        EXPECT_TRUE(queue.push({i, 0xC0, i}));
    EXPECT_FALSE(queue.push({8, 0xC0, 8}));
    port_write write;
    for (uint8_t i = 0; i < 8; ++i) {
        // A write looked at stays until it is dropped.
        ASSERT_TRUE(queue.peek(write));
        ASSERT_TRUE(queue.peek(write));
        EXPECT_EQ(write.value, i);
        // Odd values leave by drop and even ones by pop, so both ways of removing must move on by
        // exactly one write.
        if (i % 2) {
            queue.drop();
            continue;
        }
        ASSERT_TRUE(queue.pop(write));
        EXPECT_EQ(write.value, i);
    }
    EXPECT_FALSE(queue.peek(write));
    EXPECT_FALSE(queue.pop(write));
    EXPECT_TRUE(queue.empty());
}

TEST(write_queue, carries_every_write_in_order_from_one_thread_to_another)
{
    static write_queue<64> queue;
    const uint64_t writes = 200000;
    uint64_t out_of_order = 0;
    std::thread consumer([&out_of_order] {
        port_write write;
        for (uint64_t expected = 0; expected < writes;) {
            if (!queue.pop(write)) {
                std::this_thread::yield();
                continue;
            }
            // Each slot is read whole, after the producer published it.
            if (write.time_ns != expected || write.value != static_cast<uint8_t>(expected) ||
                write.port != static_cast<uint16_t>(expected * 7))
                ++out_of_order;
            ++expected;
        }
    });
    // All three fields derive from i, so a torn slot shows: write 300 carries time 300, port 2100
    // and value 44 (300 modulo 256).
    for (uint64_t i = 0; i < writes; ++i)
        while (!queue.push({i, static_cast<uint16_t>(i * 7), static_cast<uint8_t>(i)}))
            std::this_thread::yield();
    // The join must come before out_of_order is read, as it is a plain integer the consumer
    // changes.
    consumer.join();
    EXPECT_EQ(out_of_order, 0u);
    EXPECT_TRUE(queue.empty());
}

}  // namespace
