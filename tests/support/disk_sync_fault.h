// The environment that puts veldran on a disk whose fdatasync fails,
// stalls or crashes (disk_sync_fault.cpp says how each mode behaves).
#ifndef VELDRAN_TESTS_DISK_SYNC_FAULT_H
#define VELDRAN_TESTS_DISK_SYNC_FAULT_H

#include <string>
#include <vector>

// For a suite built by veldran_program_test, which knows where the fault is.
inline std::vector<std::string> disk_sync_fault_environment(const std::string& mode)
{
    // The sanitizers' runtime wants to be loaded first; the fault's library
    // has none of its own, so the order does not matter here.
    return {std::string("LD_PRELOAD=") + VELDRAN_DISK_SYNC_FAULT, "VELDRAN_TEST_DISK_SYNC=" + mode,
            "ASAN_OPTIONS=verify_asan_link_order=0"};
}

#endif
