#include "platform/linux/files/recording_file.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/base/descriptor_writes.h"

bool disk_sync_failed(int error)
{
    return error != EINVAL && error != EROFS;
}

void recording_file::open(int fd, const std::string& name, write_failures& failures)
{
    fd_ = fd;
    name_ = name;
    failures_ = &failures;
    failed_ = false;
    failure_ = 0;
    size_ = size_on_disk_ = pending_from_ = tail_from_ = 0;
    pending_.clear();
    patch_.clear();
    head_.clear();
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
    if (!patch_.empty() && !write_whole_at(fd_, patch_.data(), patch_.size(), patch_from_))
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
    int error = write_out();
    if (error)
        fail(error);
}

setup_result recording_file::write_start()
{
    if (fd_ < 0)
        return succeeded();
    int error = write_out();
    // A file written where it is still holds the earlier take after the
    // new header: cut only now, so that no moment leaves it empty.
    struct stat file;
    if (!error && fstat(fd_, &file) == 0 && S_ISREG(file.st_mode) &&
        static_cast<uint64_t>(file.st_size) > size_ &&
        ftruncate(fd_, static_cast<off_t>(size_)) != 0)
        error = errno;
    if (!error)
        return succeeded();
    failed_ = true;
    pending_.clear();
    patch_.clear();
    return failed("cannot write the " + name_ + ": " + strerror(error));
}

int recording_file::write_out()
{
    bool written = write_whole_at(fd_, pending_.data(), pending_.size(), pending_from_);
    struct stat file;
    if (written && size_ < size_on_disk_ && fstat(fd_, &file) == 0 && S_ISREG(file.st_mode))
        written = ftruncate(fd_, static_cast<off_t>(size_)) == 0;
    bool patching = written && !patch_.empty();
    if (patching)
        written = write_whole_at(fd_, patch_.data(), patch_.size(), patch_from_);
    if (!written) {
        int error = errno;
        // A header rewrite the disk took only in part (a short write, then
        // an error) goes back as the last sync left it, before the file is
        // cut back to what that header counts: half of each would not be a
        // file a player reads.
        if (patching)
            put_back(patch_from_, patch_from_ + patch_.size());
        // The header on disk still counts what the last sync left: cut the
        // file back to that.  (A device such as /dev/full has no length.)
        // Then what the new bytes went over (the end command a VGM sync
        // left) goes back.
        (void)!ftruncate(fd_, static_cast<off_t>(size_on_disk_));
        if (pending_from_ < size_on_disk_)
            put_back(pending_from_, size_on_disk_);
        return error;
    }
    keep_head();
    keep_tail();
    size_on_disk_ = size_;
    pending_from_ = size_;
    pending_.clear();
    patch_.clear();
    return 0;
}

// Writes back the bytes from `from` to `to` as the last sync left them on
// disk, from the head and the tail kept of it.
void recording_file::put_back(uint64_t from, uint64_t to)
{
    std::vector<uint8_t> was;
    for (uint64_t at = from; at < to; ++at) {
        if (at < head_.size())
            was.push_back(head_[at]);
        else if (at >= tail_from_ && at < tail_from_ + tail_.size())
            was.push_back(tail_[at - tail_from_]);
        else
            return;  // not known here; never so for a header or a VGM's end
    }
    write_whole_at(fd_, was.data(), was.size(), from);
}

// Called once a sync has written everything, before the tail is kept: the
// file's first bytes (every header a recorder patches) as on disk now.
void recording_file::keep_head()
{
    const uint64_t kept_head_bytes = 4096;
    uint64_t end = size_ < kept_head_bytes ? size_ : kept_head_bytes;
    head_.resize(static_cast<size_t>(end));
    for (uint64_t at = pending_from_; at < end; ++at)
        head_[at] = pending_[at - pending_from_];
    for (uint64_t at = patch_from_; at < patch_from_ + patch_.size() && at < end; ++at)
        head_[at] = patch_[at - patch_from_];
}

// Called once a sync has written everything: the file's last bytes as
// they are on disk now, from what was written and what was kept before.
void recording_file::keep_tail()
{
    // As much as any recorder takes back from its end before carrying on
    // (a VGM's end command and the tag after it).
    const uint64_t kept_tail_bytes = sink_most_dropped_bytes;
    uint64_t from = size_ > kept_tail_bytes ? size_ - kept_tail_bytes : 0;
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
    int closing = file_.close();
    if (closing != 0 && !failed_)
        fail(closing);
    fd_ = -1;
}

void recording_file::fail(int error)
{
    if (failed_)
        return;
    failed_ = true;
    failure_ = error;
    pending_.clear();
    patch_.clear();
    failures_->report("cannot write the " + name_ + ": " + strerror(error) +
                      "; it keeps what was recorded until then");
}

void recording_file::note_disk_error(int error)
{
    int none = 0;
    disk_error_.compare_exchange_strong(none, error);
}
