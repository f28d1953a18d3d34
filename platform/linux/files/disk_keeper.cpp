#include "platform/linux/files/disk_keeper.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>

namespace {

const auto sync_interval = std::chrono::milliseconds(500);

}  // namespace

// The lock is let go for each fdatasync, so that a disk that stalls holds
// up this thread alone: finish() can stop waiting for it.
void disk_keeper::keep_on_disk(std::shared_ptr<shared_state> state)
{
    std::unique_lock<std::mutex> lock(state->lock);
    for (bool last = false; !last;) {
        last = state->wake.wait_for(lock, sync_interval, [&] { return state->stopping; });
        for (recording_file* file : state->files) {
            if (state->abandoned)
                return;
            int fd = file->fd();
            lock.unlock();
            int error = fdatasync(fd) == 0 ? 0 : errno;
            lock.lock();
            if (state->abandoned)
                return;
            if (error && disk_sync_failed(error))
                file->note_disk_error(error);
        }
    }
    state->done = true;
    state->wake.notify_all();
}

void disk_keeper::start(recording_file* const* files, int count)
{
    if (thread_.joinable())
        return;
    state_ = std::make_shared<shared_state>();
    for (int index = 0; index < count; ++index)
        if (files[index]->is_open())
            state_->files.push_back(files[index]);
    if (state_->files.empty())
        return;
    // Signals stay with the main thread, which handles them; but a fault
    // here (a crash) must still reach the crash guard, and a fault that
    // is blocked would go straight to the default action.
    sigset_t all, before;
    sigfillset(&all);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        sigdelset(&all, fault);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    thread_ = std::thread(keep_on_disk, state_);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

bool disk_keeper::finish(int most_wait_ms)
{
    if (!thread_.joinable())
        return true;
    std::unique_lock<std::mutex> lock(state_->lock);
    state_->stopping = true;
    state_->wake.notify_all();
    auto done = [this] { return state_->done; };
    if (most_wait_ms == no_limit_ms)
        state_->wake.wait(lock, done);
    else if (!state_->wake.wait_for(lock, std::chrono::milliseconds(most_wait_ms), done))
        state_->abandoned = true;
    bool finished = state_->done;
    lock.unlock();
    if (finished)
        thread_.join();
    else
        thread_.detach();
    return finished;
}
