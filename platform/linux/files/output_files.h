// The files veldran writes (trace, screen, the recordings), opened all or none:
// every one is checked before any is created or emptied, so a start that
// fails on one changes no file, and none of them is a second name for
// another, for standard input or for the MIDI input.  A recording's file that already holds
// something is an earlier take, replaced only when the user says so.
#ifndef VELDRAN_PLATFORM_LINUX_FILES_OUTPUT_FILES_H
#define VELDRAN_PLATFORM_LINUX_FILES_OUTPUT_FILES_H

#include <functional>
#include <string>
#include <vector>

#include "pcjr/record/recording_formats.h"

#include "platform/linux/base/errors.h"
#include "platform/linux/base/owned_fd.h"

struct output_file {
    const char* option;  // "--wav", for messages
    const char* what;    // "WAV"
    // A recording rewrites its header as it grows: it needs a file veldran
    // can seek in, so a pipe, FIFO or terminal is refused.
    bool needs_seekable_file;
    // A recording: the file it is given may hold an earlier take.  The
    // trace and the screen are logs, replaced each run.
    bool holds_takes;
    const recording_format* format = nullptr;  // a recording's, or null
    std::string path = {};                     // empty: not asked for
    // Set by open_outputs: open for writing, empty; for whatever writes the
    // output to take over and close.
    owned_fd fd = {};
};

struct output_files {
    output_file trace = {"--trace", "trace", false, false};
    output_file screen = {"--screen", "screen", false, false};
    // One for each row of recording_formats, in its order.
    std::vector<output_file> recordings = recording_outputs();
    // A file veldran reads its notes from (--midi-in), which no output
    // may be; empty: none.
    std::string midi_in_path = {};

    static std::vector<output_file> recording_outputs();
};

// Whether an earlier take (an existing regular file with something in it,
// given to an output that holds takes) may be replaced: ok, or the one line
// that refuses.
using take_question = std::function<setup_result(const output_file& take)>;

// A recording's first bytes (its header), written as soon as its file is
// created, and the file cut to them (a file written where it is may still
// hold an earlier take): ok, or the one line that fails the start.
using recording_start = std::function<setup_result(const output_file& recording)>;

// Opens every output that has a path; none of them is left open in a way
// that could block (a FIFO with no reader is refused).  Once every output
// has passed its checks, and before any file is created or emptied, asks
// may_replace about each earlier take, and fails if the take asked about
// is no longer at its name as it was.  Then makes the logs that are new,
// and each recording's file unseen in its folder (unnamed, or under a
// hidden name where the filesystem has no unnamed files), starts every
// recording there (start_recording writes its header), and only then gives
// each its name: the new ones where nothing is, the earlier takes last, by
// renaming over them in one step; last of all it empties the logs that
// existed.  So a name holds nothing, what was there, or a whole recording,
// even right after a SIGKILL; a recording that cannot take its first bytes
// (a full disk, the file size limit) fails the start with no log emptied
// and no earlier take replaced.  Fails naming the option, the path and what
// is wrong, with none left open and no file left that it made (removing
// one only while its name still leads to that regular file).
setup_result open_outputs(output_files& outputs, const take_question& may_replace,
                          const recording_start& start_recording);

// Before anything else: gives /dev/null to any of descriptors 0, 1 and 2
// that is closed, so that no file veldran opens lands there (where a read
// of the keys or a message would meet it).
setup_result fill_standard_descriptors();

#endif
