// A disk that does not sync as it should, for veldran under test: loaded
// with LD_PRELOAD, it stands in for the C library's fdatasync as
// VELDRAN_TEST_DISK_SYNC says:
//
//   EROFS, EINVAL, EIO  fail with that error (EROFS and EINVAL: a
//                       filesystem or device that cannot sync)
//   stall               a disk that takes a minute to answer, then succeeds
//   crash_off_main      a fault (SIGSEGV) when called on any thread but the
//                       main one; succeeds on the main thread
//   count               syncs, and adds one byte to the file named by
//                       VELDRAN_TEST_DISK_SYNC_COUNT for each call
//
// Anything else, or no setting, syncs as the C library does.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

namespace {

double seconds_now()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

extern "C" int fdatasync(int fd)
{
    const char* fault = getenv("VELDRAN_TEST_DISK_SYNC");
    if (fault && strcmp(fault, "EROFS") == 0) {
        errno = EROFS;
        return -1;
    }
    if (fault && strcmp(fault, "EINVAL") == 0) {
        errno = EINVAL;
        return -1;
    }
    if (fault && strcmp(fault, "EIO") == 0) {
        errno = EIO;
        return -1;
    }
    if (fault && strcmp(fault, "stall") == 0) {
        // As a disk in the kernel's hands does: no signal cuts it short.
        double until = seconds_now() + 60;
        while (seconds_now() < until) {
            struct timespec step = {0, 50000000};
            nanosleep(&step, nullptr);
        }
        return 0;
    }
    if (fault && strcmp(fault, "crash_off_main") == 0 && gettid() != getpid()) {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    }
    const char* count = getenv("VELDRAN_TEST_DISK_SYNC_COUNT");
    if (fault && strcmp(fault, "count") == 0 && count) {
        int tally = open(count, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (tally >= 0) {
            (void)!write(tally, "s", 1);
            close(tally);
        }
    }
    auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
    return real ? real(fd) : 0;
}
