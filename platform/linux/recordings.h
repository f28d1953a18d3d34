// The recordings the command line asked for, one for each row of
// recording_formats.h that has a file: their recorders, their files, the
// disk keeper that puts them onto the disk, the sync interval, and the
// notice each gives once when it reaches its format's limit.  Every row is
// handled alike; nothing here names a format.
#ifndef VELDRAN_PLATFORM_LINUX_RECORDINGS_H
#define VELDRAN_PLATFORM_LINUX_RECORDINGS_H

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "pcjr/port_write.h"
#include "pcjr/record/recording_formats.h"
#include "platform/linux/base/errors.h"
#include "platform/linux/base/notices.h"
#include "platform/linux/base/owned_fd.h"
#include "platform/linux/files/disk_keeper.h"
#include "platform/linux/files/recording_file.h"

// How often the recordings on disk are brought up to date while the
// program waits for a key: after a hard kill a recording holds everything
// up to this long (plus one idle interval) before it.
const uint64_t recording_sync_interval_ns = 250000000;

// What a take says it is, for the formats with tags: empty is the default
// (the file's name as the title, veldran as the author).
struct take_description {
    std::string title;
    std::string author;
};

class recordings {
public:
    recordings(notice_board& notices, write_failures& failures);
    ~recordings();
    recordings(const recordings&) = delete;
    recordings& operator=(const recordings&) = delete;

    // Before start, as the files are opened: the recording in `format` on
    // fd (empty, seekable, open for writing; path for messages, and the
    // title's default), rendered at `rate` where the format holds sound: a
    // valid empty file with its header handed to the kernel.  A file that
    // cannot take even that (a full disk, the file size limit) fails the
    // start, naming it.  A second one in the same format is ignored.
    setup_result start_one(const recording_format& format, int fd, const std::string& path,
                           uint32_t rate, const take_description& take);
    // Once the files are all opened: the descriptor of format's file,
    // closed when it finishes.
    void keep_file(const recording_format& format, owned_fd fd);

    // Starts keeping the files on disk; time 0 of the write times is now.
    void start();
    // A write to port 0x61 or 0xC0: next to no cost, whatever is recording.
    void hear(const port_write& write);
    // While the program waits for a key: brings the recordings up to
    // time_ns, and the files on disk with them every
    // recording_sync_interval_ns.
    void bring_to(uint64_t time_ns);
    // Completes and closes the recordings, their data put onto the disk
    // itself; ended by a signal, waits at most a moment for a stalled
    // disk.  Safe to call more than once, and before start.
    void finish(uint64_t time_ns, bool by_signal);

private:
    struct taken;
    void sync_all(uint64_t time_ns);
    void tell_if_failed(taken& one);

    notice_board& notices_;
    write_failures& failures_;
    // One for each row of the table, in its order; a recorder only where
    // one was asked for.
    std::vector<std::unique_ptr<taken>> takes_;
    disk_keeper keeper_;
    uint64_t last_sync_ns_ = 0;
    bool started_ = false;
    bool finished_ = false;
};

#endif
