// Twice a second, until stopped, asks the kernel to put the recordings'
// data onto the disk itself (fdatasync): with a sync at most half a second
// old, a power cut loses at most about a second.  On a thread of its own:
// on a busy disk that takes longer than the next key may wait.
#ifndef VELDRAN_PLATFORM_LINUX_FILES_DISK_KEEPER_H
#define VELDRAN_PLATFORM_LINUX_FILES_DISK_KEEPER_H

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/linux/files/recording_file.h"

class disk_keeper {
public:
    disk_keeper() = default;
    disk_keeper(const disk_keeper&) = delete;
    disk_keeper& operator=(const disk_keeper&) = delete;
    ~disk_keeper() { stop(); }

    // Keeps those of the files that are open; a failure goes to the file,
    // whose next sync reports it.  Stop before closing the files.
    void start(recording_file* const* files, int count);
    void stop();

private:
    void keep_on_disk();

    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::vector<recording_file*> files_;
    std::thread thread_;
};

#endif
