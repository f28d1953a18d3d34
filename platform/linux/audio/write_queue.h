// Timed port writes crossing from the key loop to the audio thread: a
// fixed ring with one producer and one consumer, no locks and no
// allocation, so the audio callback never waits.
#ifndef VELDRAN_PLATFORM_LINUX_AUDIO_WRITE_QUEUE_H
#define VELDRAN_PLATFORM_LINUX_AUDIO_WRITE_QUEUE_H

#include <stddef.h>
#include <stdint.h>

#include <atomic>

#include "pcjr/port_write.h"

template <size_t capacity>
struct write_queue {
    static_assert((capacity & (capacity - 1)) == 0, "capacity must be a power of two");

    // Producer only.  False when the queue is full (nothing is stored).
    bool push(const port_write& write)
    {
        size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - head_.load(std::memory_order_acquire) == capacity)
            return false;
        slots_[tail & (capacity - 1)] = write;
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }

    // Consumer only.  False when the queue is empty.
    bool pop(port_write& write)
    {
        if (!peek(write))
            return false;
        drop();
        return true;
    }

    // Consumer only: the oldest write, left in the queue.  False when the
    // queue is empty.
    bool peek(port_write& write) const
    {
        size_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire))
            return false;
        write = slots_[head & (capacity - 1)];
        return true;
    }

    // Consumer only: removes the write peek gave.
    void drop()
    {
        head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }

    // Either side; a snapshot.
    bool empty() const
    {
        return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire);
    }

private:
    port_write slots_[capacity];
    // Apart, so producer and consumer do not share a cache line.
    alignas(64) std::atomic<size_t> head_{0};
    alignas(64) std::atomic<size_t> tail_{0};
};

#endif
