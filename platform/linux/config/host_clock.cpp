#include "platform/linux/config/host_clock.h"

#include <time.h>

namespace {

uint64_t monotonic_ns()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

uint64_t machine_reads_host_clock(void* clock)
{
    return static_cast<const host_clock*>(clock)->now_ns();
}

}  // namespace

host_clock::host_clock() : made_ns_(monotonic_ns()), origin_ns_(made_ns_) {}

void host_clock::start()
{
    origin_ns_ = monotonic_ns();
}

uint64_t host_clock::now_ns() const
{
    return monotonic_ns() - origin_ns_;
}

uint64_t host_clock::since_made_ns() const
{
    return monotonic_ns() - made_ns_;
}

machine_clock host_clock::for_machine() const
{
    return {machine_reads_host_clock, const_cast<host_clock*>(this)};
}
