#include "platform/linux/files/disk_keeper.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>

void disk_keeper::keep_on_disk()
{
    std::unique_lock<std::mutex> lock(lock_);
    while (!wake_.wait_for(lock, std::chrono::milliseconds(500), [this] { return stopping_; })) {
        for (recording_file* file : files_)
            if (fdatasync(file->fd()) != 0 && disk_sync_failed(errno))
                file->note_disk_error(errno);
    }
}

void disk_keeper::start(recording_file* const* files, int count)
{
    if (thread_.joinable())
        return;
    files_.clear();
    for (int index = 0; index < count; ++index)
        if (files[index]->is_open())
            files_.push_back(files[index]);
    if (files_.empty())
        return;
    stopping_ = false;
    // Signals stay with the main thread, which handles them.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    thread_ = std::thread(&disk_keeper::keep_on_disk, this);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void disk_keeper::stop()
{
    if (!thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    files_.clear();
}
