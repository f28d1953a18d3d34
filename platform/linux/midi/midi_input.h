// --midi-in: notes from a MIDI keyboard, a byte stream or a MIDI file, as
// the keystrokes the keyboard program takes (midi/midi_keys.h), queued in
// the order they came.  The host owns one, watches its descriptor and its
// next note's time in the same wait as the keyboard, and gives it every
// key that reaches the program from the keyboard, so it knows the octave.
//
// A stream (an ALSA raw MIDI device, /dev/snd/midiC1D0, a FIFO, a serial
// port) is read as it comes; one that ends (unplugged, its writer gone)
// gets a notice, and the keyboard plays on.  A Standard MIDI File is read
// whole at open and plays at its times from start(); with end_by_escape,
// one second after its last event an ESC follows, so that veldran ends as
// it would for a person.
#ifndef VELDRAN_PLATFORM_LINUX_MIDI_MIDI_INPUT_H
#define VELDRAN_PLATFORM_LINUX_MIDI_MIDI_INPUT_H

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <string>
#include <vector>

#include "midi/midi_file.h"
#include "midi/midi_keys.h"
#include "midi/midi_parser.h"
#include "platform/linux/base/errors.h"
#include "platform/linux/base/notices.h"
#include "platform/linux/base/owned_fd.h"

// The largest MIDI file taken: far more than any melody needs.
const size_t largest_midi_file = 64u << 20;

class midi_input {
public:
    // Checks and opens path (nothing is read from a stream yet): one line
    // naming it and what is wrong when it cannot be played.
    setup_result open(const std::string& path, bool end_by_escape);

    // Time 0 of a file's notes, on the host's clock.
    void start(uint64_t now_ns);

    // Given, and not yet ended.
    bool active() const
    {
        return stream_.is_open() || next_note_ < file_.notes.size() || escape_due_;
    }

    // The descriptor to wait on beside the keyboard, or -1.
    int fd() const { return stream_.get(); }
    // Milliseconds until a file's next keys are due (0: now, or within the
    // millisecond, which take() sleeps to the time); -1 for none.
    int due_in_ms(uint64_t now_ns) const;

    // What the stream has sent (when a wait found it readable: a FIFO
    // that no writer has opened yet reads as ended), and the file's notes
    // now due, into the queue; a notice for what the person playing should
    // know.
    void take(uint64_t now_ns, bool readable, notice_board& notices);
    bool has_keys() const { return !queued_.empty(); }

    // The next keystroke queued, in the order they came, and the time it
    // belongs at on the host's clock: a file's note's own, 0 for a
    // stream's (as it comes).
    bool next_key(uint16_t& key, uint64_t& time_ns);

    // The earliest time on the host's clock that a key of a file's, queued
    // or still to come, belongs at; UINT64_MAX for none.  The recordings
    // are never brought past it, so its writes can carry that time.
    uint64_t earliest_unplayed_ns() const;

    // A key that reached the program from the keyboard.
    void hear_key(uint16_t key) { midi_keys_hear_key(keys_, static_cast<uint8_t>(key & 0xFF)); }

private:
    void add(const midi_note_event& event, uint64_t time_ns, notice_board& notices);
    void read_stream(notice_board& notices);
    // When a file's next keys are due on the host's clock; UINT64_MAX for never.
    uint64_t next_due_ns() const;

    std::string path_;
    owned_fd stream_;
    midi_file_notes file_;
    size_t next_note_ = 0;
    bool escape_due_ = false;
    uint64_t start_ns_ = 0;
    midi_parser parser_ = {};
    midi_keys keys_ = {};
    struct queued_key {
        uint8_t code;
        uint64_t time_ns;
    };
    std::deque<queued_key> queued_;
};

#endif
