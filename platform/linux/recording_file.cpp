#include "platform/linux/recording_file.h"

#include <errno.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/linux/shutdown.h"

namespace {

bool write_all_at(int fd, const uint8_t* bytes, size_t count, uint64_t offset)
{
    while (count > 0) {
        ssize_t wrote = pwrite(fd, bytes, count, static_cast<off_t>(offset));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            if (wrote == 0)
                errno = EIO;
            return false;
        }
        bytes += wrote;
        count -= static_cast<size_t>(wrote);
        offset += static_cast<uint64_t>(wrote);
    }
    return true;
}

// A device such as /dev/null has no data of its own to put on a disk.
bool counts_as_failure(int error)
{
    return error != EINVAL && error != EROFS;
}

struct kept_file {
    int fd;
    std::atomic<int>* error;
};

std::mutex keeper_lock;
std::condition_variable keeper_wake;
bool keeper_stopping = false;
std::vector<kept_file> kept_files;
// Never destroyed: a joinable std::thread left at exit would end the
// process with std::terminate.
std::thread* keeper = nullptr;

void keep_files_on_disk()
{
    std::unique_lock<std::mutex> lock(keeper_lock);
    while (!keeper_wake.wait_for(lock, std::chrono::milliseconds(500), [] { return keeper_stopping; })) {
        for (const kept_file& file : kept_files) {
            int expected = 0;
            if (fdatasync(file.fd) != 0 && counts_as_failure(errno))
                file.error->compare_exchange_strong(expected, errno);
        }
    }
}

}  // namespace

void recording_file::open(int fd, const std::string& name)
{
    fd_ = fd;
    name_ = name;
    failed_ = false;
    size_ = size_on_disk_ = pending_from_ = tail_from_ = 0;
    pending_.clear();
    patch_.clear();
    tail_.clear();
    disk_error_ = 0;
}

void recording_file::append(const uint8_t* bytes, size_t count)
{
    if (fd_ < 0 || failed_)
        return;
    pending_.insert(pending_.end(), bytes, bytes + count);
    size_ += count;
}

void recording_file::overwrite(uint64_t offset, const uint8_t* bytes, size_t count)
{
    if (fd_ < 0 || failed_)
        return;
    uint64_t end = offset + count;
    if (end > pending_from_) {
        uint64_t from = offset > pending_from_ ? offset : pending_from_;
        memcpy(pending_.data() + (from - pending_from_), bytes + (from - offset), end - from);
    }
    if (offset >= pending_from_)
        return;
    // The part already on disk becomes the patch; one that neither touches
    // nor overlaps the patch waiting already sends that one out first.
    uint64_t patch_end = end < pending_from_ ? end : pending_from_;
    uint64_t waiting_end = patch_from_ + patch_.size();
    if (!patch_.empty() && (offset > waiting_end || patch_end < patch_from_))
        write_patch();
    if (patch_.empty()) {
        patch_from_ = offset;
        patch_.assign(bytes, bytes + (patch_end - offset));
        return;
    }
    uint64_t low = offset < patch_from_ ? offset : patch_from_;
    uint64_t high = patch_end > waiting_end ? patch_end : waiting_end;
    std::vector<uint8_t> merged(high - low);
    memcpy(merged.data() + (patch_from_ - low), patch_.data(), patch_.size());
    memcpy(merged.data() + (offset - low), bytes, patch_end - offset);
    patch_from_ = low;
    patch_.swap(merged);
}

void recording_file::truncate(uint64_t size)
{
    if (fd_ < 0 || failed_)
        return;
    if (size >= pending_from_) {
        pending_.resize(size - pending_from_);
    } else {
        // The next sync writes from here, over what is on disk.
        pending_.clear();
        pending_from_ = size;
    }
    if (patch_from_ >= size)
        patch_.clear();
    else if (patch_from_ + patch_.size() > size)
        patch_.resize(size - patch_from_);
    size_ = size;
}

void recording_file::write_patch()
{
    if (!patch_.empty() && !write_all_at(fd_, patch_.data(), patch_.size(), patch_from_))
        fail(errno);
    patch_.clear();
}

void recording_file::sync()
{
    if (fd_ < 0 || failed_)
        return;
    int disk_error = disk_error_.exchange(0);
    if (disk_error) {
        fail(disk_error);
        return;
    }
    bool written = write_all_at(fd_, pending_.data(), pending_.size(), pending_from_);
    struct stat file;
    if (written && size_ < size_on_disk_ && fstat(fd_, &file) == 0 && S_ISREG(file.st_mode))
        written = ftruncate(fd_, static_cast<off_t>(size_)) == 0;
    if (written && !patch_.empty())
        written = write_all_at(fd_, patch_.data(), patch_.size(), patch_from_);
    if (!written) {
        int error = errno;
        // The header on disk still counts what the last sync left: cut the
        // file back to that.  (A device such as /dev/full has no length.)
        // Then what the new bytes went over (the end command a VGM sync
        // left) goes back.
        (void)!ftruncate(fd_, static_cast<off_t>(size_on_disk_));
        if (pending_from_ < size_on_disk_ && pending_from_ >= tail_from_)
            write_all_at(fd_, tail_.data() + (pending_from_ - tail_from_),
                         static_cast<size_t>(size_on_disk_ - pending_from_), pending_from_);
        fail(error);
        return;
    }
    keep_tail();
    size_on_disk_ = size_;
    pending_from_ = size_;
    pending_.clear();
    patch_.clear();
}

// Called once a sync has written everything: the file's last bytes as
// they are on disk now, from what was written and what was kept before.
void recording_file::keep_tail()
{
    const uint64_t kept_bytes = sink_most_dropped_bytes;
    uint64_t from = size_ > kept_bytes ? size_ - kept_bytes : 0;
    std::vector<uint8_t> tail;
    for (uint64_t at = from; at < size_; ++at) {
        if (at >= pending_from_) {
            tail.push_back(pending_[at - pending_from_]);
        } else if (at >= patch_from_ && at < patch_from_ + patch_.size()) {
            tail.push_back(patch_[at - patch_from_]);
        } else if (at >= tail_from_ && at < tail_from_ + tail_.size()) {
            tail.push_back(tail_[at - tail_from_]);
        } else {
            tail.clear();  // not known here: the tail starts after it
            from = at + 1;
        }
    }
    tail_from_ = from;
    tail_.swap(tail);
}

void recording_file::close()
{
    if (fd_ < 0)
        return;
    sync();
    if (!failed_ && fdatasync(fd_) != 0 && counts_as_failure(errno))
        fail(errno);
    if (::close(fd_) != 0 && !failed_ && errno != EINTR)
        fail(errno);
    fd_ = -1;
}

void recording_file::fail(int error)
{
    if (failed_)
        return;
    failed_ = true;
    pending_.clear();
    patch_.clear();
    report_write_failure("cannot write the " + name_ + ": " + strerror(error) +
                         "; it keeps what was recorded until then");
}

void start_keeping_on_disk(recording_file* const* files, int count)
{
    if (keeper)
        return;
    kept_files.clear();
    for (int index = 0; index < count; ++index)
        if (files[index]->is_open())
            kept_files.push_back({files[index]->fd_, &files[index]->disk_error_});
    if (kept_files.empty())
        return;
    keeper_stopping = false;
    // Signals stay with the main thread, which handles them.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    keeper = new std::thread(keep_files_on_disk);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void stop_keeping_on_disk()
{
    if (!keeper)
        return;
    {
        std::lock_guard<std::mutex> lock(keeper_lock);
        keeper_stopping = true;
    }
    keeper_wake.notify_all();
    keeper->join();
    delete keeper;
    keeper = nullptr;
    kept_files.clear();
}
