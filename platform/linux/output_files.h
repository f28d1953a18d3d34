// The files veldran writes (trace, screen, WAV, VGM), opened all or none:
// every one is checked before any is created or emptied, so a start that
// fails on one changes no file, and none of them is a second name for
// another or for standard input.
#ifndef VELDRAN_PLATFORM_LINUX_OUTPUT_FILES_H
#define VELDRAN_PLATFORM_LINUX_OUTPUT_FILES_H

#include <string>

#include "platform/linux/errors.h"

struct output_file {
    const char* option;   // "--wav", for messages
    const char* what;     // "WAV"
    // A recording rewrites its header as it grows: it needs a file veldran
    // can seek in, so a pipe, FIFO or terminal is refused.
    bool needs_seekable_file;
    std::string path = {};  // empty: not asked for
    int fd = -1;          // set by open_outputs: open for writing, empty
};

struct output_files {
    output_file trace = {"--trace", "trace", false};
    output_file screen = {"--screen", "screen", false};
    output_file wav = {"--wav", "WAV", true};
    output_file vgm = {"--vgm", "VGM", true};
};

// Opens every output that has a path; none of them is left open in a way
// that could block (a FIFO with no reader is refused).  Fails naming the
// option, the path and what is wrong, with no file created or changed and
// none left open.
setup_result open_outputs(output_files& outputs);

// Before anything else: gives /dev/null to any of descriptors 0, 1 and 2
// that is closed, so that no file veldran opens lands there (where a read
// of the keys or a message would meet it).
setup_result fill_standard_descriptors();

#endif
