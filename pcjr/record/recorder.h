// A recording of the PCjr's sound in one file format, as every front end
// drives one: started on a sink, it hears each port write with its time,
// is brought up to a time while the program waits for a key, and syncs,
// after which the sink holds a complete, valid file; the last sync is
// finish().  The front ends never name a format: they take the rows of
// recording_formats.h and call these verbs.
#ifndef VELDRAN_PCJR_RECORD_RECORDER_H
#define VELDRAN_PCJR_RECORD_RECORDER_H

#include <stddef.h>
#include <stdint.h>

#include "pcjr/port_write.h"
#include "pcjr/record/byte_sink.h"

// What a recording says it is, in the formats that carry tags.  UTF-8;
// null is none.
struct recording_tags {
    // The file's own name, without its folder: the title when none is
    // given, less the format's extension.
    const char* file_name;
    const char* title;   // null: from file_name
    const char* author;  // null: the tool
    const char* tool;    // "veldran 1.0.0", the program that made the file
    const char* date;    // "yyyy/mm/dd"
};

struct recording_setup {
    uint32_t rate;  // samples a second, for the formats that hold sound
    recording_tags tags;
};

class recorder {
public:
    // Writes the file's beginning to sink, which the recorder uses from now
    // on; after the first sync the sink holds a valid, empty recording.
    virtual void start(byte_sink& sink, const recording_setup& setup) = 0;
    // A write to port 0x61 or 0xC0, timed since start; times never go back.
    // Costs next to nothing: whatever work it needs waits for bring_to.
    virtual void hear(const port_write& write) = 0;
    // While the program waits for a key, never between the bytes of one
    // keystroke: does the work the writes heard so far need, up to time_ns.
    virtual void bring_to(uint64_t time_ns) = 0;
    // Leaves the sink a complete, valid file of everything up to time_ns.
    // Safe at any time and any number of times.
    virtual void sync(uint64_t time_ns) = 0;
    // The last sync: nothing heard after it is recorded.
    virtual void finish(uint64_t time_ns) = 0;
    // The file reached its format's limit and ends there.
    virtual bool full() const = 0;

protected:
    // A recorder holds nothing to let go of (make_recorder_in checks): its
    // owner frees or reuses its room without ending it.
    ~recorder() = default;
};

// The title a recording carries: the given one, else the file's name less
// `extension` (when it ends so and keeps something before it), else
// "VELDRAN recording"; cut to at most `size` - 1 bytes at a character's
// start.  Into `out`, NUL-ended.
void recording_title(const recording_tags& tags, const char* extension, char* out, size_t size);

// The length of `text` cut to at most `most` bytes at a character's start,
// so a cut never breaks UTF-8.
size_t cut_text_length(const char* text, size_t most);

// Whether two NUL-ended texts are the same.
bool same_text(const char* a, const char* b);

// The recorders' memory comes from their owner, as the core allocates
// nothing: room of at least recorder_most_bytes, aligned to
// recorder_alignment, in which a format's make builds its recorder.
const size_t recorder_most_bytes = 65536;
const size_t recorder_alignment = 64;

struct recorder_room_tag {};
inline void* operator new(size_t, void* room, recorder_room_tag) noexcept
{
    return room;
}

template <class kind>
recorder* make_recorder_in(void* room)
{
    static_assert(sizeof(kind) <= recorder_most_bytes, "a recorder fits in its room");
    static_assert(alignof(kind) <= recorder_alignment, "a recorder's room is aligned for it");
    static_assert(__has_trivial_destructor(kind), "a recorder's room is freed without ending it");
    return new (room, recorder_room_tag{}) kind();
}

#endif
