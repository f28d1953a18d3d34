// One write to a PCjr port and the moment it happened: the form every write
// takes from the machine to whatever hears it (the trace, the live device,
// the recordings, the page) and into a renderer.
#ifndef VELDRAN_PCJR_PORT_WRITE_H
#define VELDRAN_PCJR_PORT_WRITE_H

#include <stddef.h>
#include <stdint.h>

struct port_write {
    uint64_t time_ns;  // since its clock started: the machine's, or a stream's
    uint16_t port;
    uint8_t value;
};

// Where a renderer takes writes from, oldest first.  It looks at the next
// write and takes it only once it has applied it, so a write that belongs to
// a later block stays where it is.
struct write_source {
    // The next write, left in place; false when there is none.
    virtual bool peek(port_write& write) = 0;
    // Drops the write peek gave.
    virtual void take() = 0;

protected:
    ~write_source() = default;
};

// The writes of an array, in order.
struct write_array final : write_source {
    write_array(const port_write* first, size_t count) : next(first), end(first + count) {}

    bool peek(port_write& write) override
    {
        if (next == end)
            return false;
        write = *next;
        return true;
    }
    void take() override { ++next; }

    const port_write* next;
    const port_write* end;
};

#endif
