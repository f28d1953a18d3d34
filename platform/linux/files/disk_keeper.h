// Twice a second, until finished, asks the kernel to put the recordings'
// data onto the disk itself (fdatasync): with a sync at most half a second
// old, a power cut loses at most about a second.  On a thread of its own:
// on a busy disk that takes longer than the next key may wait.
#ifndef VELDRAN_PLATFORM_LINUX_FILES_DISK_KEEPER_H
#define VELDRAN_PLATFORM_LINUX_FILES_DISK_KEEPER_H

#include <stdint.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/linux/files/recording_file.h"

class disk_keeper {
public:
    disk_keeper() = default;
    disk_keeper(const disk_keeper&) = delete;
    disk_keeper& operator=(const disk_keeper&) = delete;
    ~disk_keeper() { finish(no_limit_ms); }

    // Keeps those of the files that are open; a failure goes to the file,
    // whose next sync reports it.
    void start(recording_file* const* files, int count);

    static const int no_limit_ms = -1;
    // Puts the kept files onto the disk one last time (write out what they
    // hold first; close them after) and stops.  False when the disk has not
    // answered within most_wait_ms: the thread is then left to end once it
    // does, touching neither the files nor their descriptors again.
    bool finish(int most_wait_ms);

private:
    // Shared with the thread, which may outlive the keeper's wait for it.
    struct shared_state {
        std::mutex lock;
        std::condition_variable wake;
        bool stopping = false;
        bool abandoned = false;  // the keeper stopped waiting: touch nothing more
        bool done = false;
        std::vector<recording_file*> files;
    };
    static void keep_on_disk(std::shared_ptr<shared_state> state);

    std::shared_ptr<shared_state> state_;
    std::thread thread_;
};

#endif
