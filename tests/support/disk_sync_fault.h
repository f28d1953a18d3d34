// The environment that puts veldran on a disk whose fdatasync fails,
// stalls or crashes (disk_sync_fault.cpp says how each mode behaves).
#ifndef VELDRAN_TESTS_DISK_SYNC_FAULT_H
#define VELDRAN_TESTS_DISK_SYNC_FAULT_H

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

// For a suite built by veldran_program_test, which knows where the fault is.
inline std::vector<std::string> disk_sync_fault_environment(const std::string& mode)
{
    // LD_PRELOAD splits at spaces, which a checkout's path may hold, so it
    // names the library alone and the loader finds it by its folder in
    // LD_LIBRARY_PATH, which splits only at colons.
    std::filesystem::path library = VELDRAN_DISK_SYNC_FAULT;
    std::string search = library.parent_path().string();
    if (const char* earlier = getenv("LD_LIBRARY_PATH"); earlier && *earlier)
        search += std::string(":") + earlier;
    // The sanitizers' runtime wants to be loaded first; the fault's library
    // has none of its own, so the order does not matter here.
    return {"LD_PRELOAD=" + library.filename().string(), "LD_LIBRARY_PATH=" + search,
            "VELDRAN_TEST_DISK_SYNC=" + mode, "ASAN_OPTIONS=verify_asan_link_order=0"};
}

#endif
