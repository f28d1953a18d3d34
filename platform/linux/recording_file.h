// A recording's file (the WAV or the VGM), kept complete on disk at every
// moment rather than only at the end.  The recorder's bytes wait in memory,
// so no write to the disk ever comes between the bytes of one note, until
// sync() writes them and then the header the recorder patched to count
// them: the header on disk never counts bytes that are not there.  Should
// veldran be killed outright, the file holds what the last sync wrote.
#ifndef VELDRAN_PLATFORM_LINUX_RECORDING_FILE_H
#define VELDRAN_PLATFORM_LINUX_RECORDING_FILE_H

#include <stdint.h>

#include <atomic>
#include <string>
#include <vector>

#include "pcjr/record/byte_sink.h"

struct recording_file : byte_sink {
    // fd: empty, open for writing, seekable; name for messages, such as
    // "WAV file 'take.wav'".
    void open(int fd, const std::string& name);
    bool is_open() const { return fd_ >= 0; }

    void append(const uint8_t* bytes, size_t count) override;
    void overwrite(uint64_t offset, const uint8_t* bytes, size_t count) override;
    void truncate(uint64_t size) override;

    // Writes out what waits.  The first write failure puts the file back as
    // the last sync left it (a valid file), reports the failure (exit
    // status 1), and every later byte is dropped.
    void sync();
    // The last sync, then the data onto the disk itself, and close.
    void close();

private:
    void write_patch();
    void keep_tail();
    void fail(int error);

    int fd_ = -1;
    std::string name_;
    bool failed_ = false;
    uint64_t size_ = 0;          // as the recorder sees it
    uint64_t size_on_disk_ = 0;  // as the last sync left it
    uint64_t pending_from_ = 0;  // where pending_ goes; pending_ runs to size_
    std::vector<uint8_t> pending_;
    uint64_t patch_from_ = 0;    // an overwrite of bytes already on disk
    std::vector<uint8_t> patch_;
    // The file's last bytes on disk: a failed write that began among them
    // is undone by writing them back.
    uint64_t tail_from_ = 0;
    std::vector<uint8_t> tail_;
    // A failure the disk-sync thread met, for the main thread to report.
    std::atomic<int> disk_error_{0};

    friend void start_keeping_on_disk(recording_file* const* files, int count);
    friend void stop_keeping_on_disk();
};

// Twice a second, until stopped, asks the kernel to put the open files'
// data onto the disk itself (fdatasync): with a sync at most half a second
// old, a power cut loses at most about a second.  On a thread of its own:
// on a busy disk that takes longer than the next key may wait.  Stop it
// before closing the files.
void start_keeping_on_disk(recording_file* const* files, int count);
void stop_keeping_on_disk();

#endif
