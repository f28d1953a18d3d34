// The files veldran writes (trace, screen, WAV, VGM), opened all or none:
// every one is checked before any is created or emptied, so a start that
// fails on one changes no file, and none of them is a second name for
// another or for standard input.
#ifndef VELDRAN_PLATFORM_LINUX_OUTPUT_FILES_H
#define VELDRAN_PLATFORM_LINUX_OUTPUT_FILES_H

#include <string>

struct output_file {
    const char* option;   // "--wav", for messages
    const char* what;     // "WAV"
    std::string path;     // empty: not asked for
    // A recording, whose header is rewritten as it grows: it needs a file
    // veldran can seek in, so a pipe, FIFO or terminal is refused.
    bool rewritten;
    int fd = -1;          // set by open_outputs: open for writing, empty
};

// Opens every output that has a path; none of them is left open in a way
// that could block (a FIFO with no reader is refused).  On any problem:
// one line on standard error naming the option, the path and what is
// wrong, and exit status 2, with no file created or changed.
void open_outputs(output_file* outputs, int count);

// Before anything else: gives /dev/null to any of descriptors 0, 1 and 2
// that is closed, so that no file veldran opens lands there (where a read
// of the keys or a message would meet it).
void fill_standard_descriptors();

#endif
