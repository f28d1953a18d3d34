// One run of a DOS program in DOSBox's PCjr machine, headless: its own X
// server (Xvfb) and temporary directory, real key presses through xdotool,
// and DOSBox's own wave capture of what the emulated machine played.
#ifndef VELDRAN_TESTS_DOS_DOSBOX_SESSION_H
#define VELDRAN_TESTS_DOS_DOSBOX_SESSION_H

#include <stdint.h>

#include <string>
#include <vector>

#include "tests/support/audio_analysis.h"

// One key press, and how long to wait before the next.
struct key_step {
    const char* xdotool_name;  // "h", "shift+a", "space"
    uint8_t code;              // the character code the BIOS returns for it
    double hold_seconds;
};

struct dosbox_outcome {
    std::string error;            // empty when the run went through
    bool program_ended = false;   // the batch went on after the program
    bool status_zero = false;     // ... with errorlevel 0
    bool bios_loses_bp = false;   // the resident helper's teletype lost BP
                                  // in its own trial, before the program ran
    std::vector<uint8_t> screen;  // the text screen after the program ended:
                                  // 80x25 character/attribute pairs, then
                                  // cursor row and column
    wav_audio capture;            // from just before the first key to just
                                  // before ESC
};

// The test's own DOS programs that run around the one under test.
struct dos_helpers {
    std::string bp_loser;       // runs first and stays resident (loses_bp.asm)
    std::string memory_filler;  // runs next (fill_memory.asm)
    std::string screen_dumper;  // runs last, writes SCREEN.DMP (dump_screen.asm)
};

// Runs program (a .COM) with the keys, then ESC, between the helpers.  Waits
// generously at every step, so it also finishes on a loaded machine.
dosbox_outcome run_in_dosbox(const std::string& program, const dos_helpers& helpers,
                             const std::vector<key_step>& keys);

// The same with VELDRAN.COM from a floppy image (a copy of it) in drive A:,
// started as A:VELDRAN.COM.
dosbox_outcome run_disk_in_dosbox(const std::string& image, const dos_helpers& helpers,
                                  const std::vector<key_step>& keys);

struct dosbox_output {
    std::string error;         // empty when the run went through
    bool status_zero = false;  // the program ended with errorlevel 0
    std::string output;        // what it wrote to standard output
};

// Runs program (a .COM that needs no keys) after the memory filler, its
// standard output sent to a file, and returns what it wrote.
dosbox_output run_output_in_dosbox(const std::string& program, const std::string& memory_filler);

#endif
