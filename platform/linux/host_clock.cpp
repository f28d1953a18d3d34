#include "platform/linux/host_clock.h"

#include <time.h>

namespace {

uint64_t origin_ns = 0;

uint64_t monotonic_ns()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

uint64_t machine_reads_host_clock(void*)
{
    return host_time_ns();
}

}  // namespace

void start_host_clock()
{
    origin_ns = monotonic_ns();
}

uint64_t host_time_ns()
{
    return monotonic_ns() - origin_ns;
}

machine_clock host_machine_clock()
{
    return {machine_reads_host_clock, nullptr};
}
