// A recording's file (the WAV or the VGM), kept complete on disk at every
// moment rather than only at the end.  The recorder's bytes wait in memory,
// so no write to the disk ever comes between the bytes of one note, until
// sync() writes them and then the header the recorder patched to count
// them: the header on disk never counts bytes that are not there.  Should
// veldran be killed outright, the file holds what the last sync wrote.
#ifndef VELDRAN_PLATFORM_LINUX_FILES_RECORDING_FILE_H
#define VELDRAN_PLATFORM_LINUX_FILES_RECORDING_FILE_H

#include <stdint.h>

#include <atomic>
#include <string>
#include <vector>

#include "pcjr/record/byte_sink.h"
#include "platform/linux/base/errors.h"
#include "platform/linux/base/owned_fd.h"

struct recording_file : byte_sink {
    // fd: open for writing, seekable, empty or holding an earlier take
    // that write_start writes over; name for messages, such as
    // "WAV file 'take.wav'"; failures reported to `failures`.  Written to
    // from now on, but closed only once kept: the start that opened it may
    // still take it back.
    void open(int fd, const std::string& name, write_failures& failures);
    // The descriptor open gave, from now on closed by close().
    void keep(owned_fd fd) { file_ = std::move(fd); }
    bool is_open() const { return fd_ >= 0; }
    // The error of the write that failed (the file keeps what the sync
    // before it left), or 0 while every write has gone in.
    int failure() const { return failure_; }
    int fd() const { return fd_; }

    void append(const uint8_t* bytes, size_t count) override;
    void overwrite(uint64_t offset, const uint8_t* bytes, size_t count) override;
    void truncate(uint64_t size) override;

    // Writes out what waits.  The first write failure puts the file back as
    // the last sync left it (a valid file), reports the failure (exit
    // status 1), and every later byte is dropped.
    void sync();
    // The first sync, at start (the header), with the bytes handed to the
    // kernel, where a full disk or the file size limit shows; then the file
    // is cut to it, should it hold more (an earlier take written over).  A failure
    // is given back rather than reported: nothing was recorded, and the
    // start fails instead.
    setup_result write_start();
    // The last sync (with any failure the disk_keeper's last fdatasync
    // met), and close.
    void close();

    // A failure met while putting the data onto the disk (disk_keeper's
    // thread): the next sync reports it.  Any thread.
    void note_disk_error(int error);

private:
    // Writes out what waits: 0, or the error of a write that failed once
    // the file is put back as the last sync left it.
    int write_out();
    void write_patch();
    void put_back(uint64_t from, uint64_t to);
    void keep_head();
    void keep_tail();
    void fail(int error);

    int fd_ = -1;
    owned_fd file_;  // fd_ once kept
    std::string name_;
    write_failures* failures_ = nullptr;
    bool failed_ = false;
    int failure_ = 0;
    uint64_t size_ = 0;          // as the recorder sees it
    uint64_t size_on_disk_ = 0;  // as the last sync left it
    uint64_t pending_from_ = 0;  // where pending_ goes; pending_ runs to size_
    std::vector<uint8_t> pending_;
    uint64_t patch_from_ = 0;  // an overwrite of bytes already on disk
    std::vector<uint8_t> patch_;
    // The file's first bytes on disk: a header rewrite that fails part-way
    // is undone by writing them back.
    std::vector<uint8_t> head_;
    // The file's last bytes on disk: a failed write that began among them
    // is undone by writing them back.
    uint64_t tail_from_ = 0;
    std::vector<uint8_t> tail_;
    // A failure the disk-sync thread met, for the main thread to report.
    std::atomic<int> disk_error_{0};
};

// A device such as /dev/null has no data of its own to put on a disk: its
// fdatasync fails with one of these, and that is no failure.
bool disk_sync_failed(int error);

#endif
