// A Standard MIDI File of what the first tone channel sounded, for DAWs,
// notation programs and other instruments: format 0, one track named as the
// take, General MIDI's "Lead 1 (square)" on channel 1, 120 beats a minute.
// Each tone is the nearest MIDI note with a pitch bend that makes it the
// chip's own frequency (the chip's notes are not equal-tempered), the bend
// range set to +-2 semitones by RPN 0 first.  It follows the port writes as
// the note line does (sounding_note): a new period or volume ends the note
// and starts the next, silence ends it, a write that changes nothing adds
// nothing.  sync() ends the track for now (the sounding note released, End
// of Track, a track length that counts them), so the sink holds a complete,
// valid file after every sync; the next event replaces that end.
#include "pcjr/record/recording_formats.h"
#include "pcjr/sound/midi_pitch.h"
#include "pcjr/sound/sounding_note.h"

namespace {

const char midi_extension[] = ".mid";

// 120 beats a minute is 500,000 us a quarter note; 1000 ticks a quarter
// make a tick half a millisecond.
const uint32_t quarter_us = 500000;
const uint16_t ticks_per_quarter = 1000;
const uint64_t tick_ns = 1000ull * quarter_us / ticks_per_quarter;

// The header chunk (14 bytes) and the track chunk's own head (8): the
// track's length, big-endian, is the last four of them.
const size_t head_bytes = 22;
// The track's length is 32 bits.
const uint64_t most_file_bytes = head_bytes + 0xFFFFFFFFull;
// A delta time takes at most four bytes of seven bits.
const uint64_t longest_delta = 0x0FFFFFFF;
// The most a sync leaves after the data: a delta, a note off, a zero delta
// and End of Track.
const size_t most_end_bytes = 4 + 3 + 1 + 3;

// Channel 1's messages (MIDI numbers channels from 0 on the wire).
const uint8_t note_off = 0x80;
const uint8_t note_on = 0x90;
const uint8_t control_change = 0xB0;
const uint8_t program_change = 0xC0;
const uint8_t pitch_bend = 0xE0;
const uint8_t square_lead = 80;  // General MIDI's program 81, counted from 0
const uint8_t meta = 0xFF;
const uint8_t meta_text = 0x01;
const uint8_t meta_track_name = 0x03;

// The velocity of each attenuation (2 dB steps; 15 is silence): full volume
// 120, near the top, and 2 dB less for each step, 120 x 10^(-a / 20).
const uint8_t velocities[15] = {120, 107, 95, 85, 76, 67, 60, 54, 48, 43, 38, 34, 30, 27, 24};

// Longer than anyone types, and a length that two bytes of seven bits hold.
const size_t longest_text = 1023;

// What the first channel sounds: a period in chip steps and its
// attenuation, or period 0 for silence.
struct tone {
    uint32_t period;
    uint8_t attenuation;
};

bool operator==(const tone& a, const tone& b)
{
    return a.period == b.period && a.attenuation == b.attenuation;
}

// MIDI's variable-length number: seven bits a byte, most significant first,
// the high bit set on all but the last.  Its length in bytes.
size_t put_number(uint8_t* out, uint32_t value)
{
    uint8_t digits[5];
    size_t count = 0;
    do {
        digits[count++] = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value > 0);
    for (size_t index = 0; index < count; ++index)
        out[index] =
            static_cast<uint8_t>(digits[count - 1 - index] | (index + 1 < count ? 0x80 : 0));
    return count;
}

void put_u32_big(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

uint64_t tick_at(uint64_t ns)
{
    return (ns + tick_ns / 2) / tick_ns;
}

class midi_recording final : public recorder {
public:
    void start(byte_sink& sink, const recording_setup& setup) override;
    void hear(const port_write& write) override;
    void bring_to(uint64_t time_ns) override { settle(time_ns); }
    void sync(uint64_t time_ns) override;
    void finish(uint64_t time_ns) override;
    bool full() const override { return full_; }

private:
    void settle(uint64_t time_ns);
    void play(const tone& next, uint64_t tick);
    void put_event(uint64_t tick, const uint8_t* event, size_t count);
    void put_text(uint8_t type, const char* text);
    bool put(const uint8_t* bytes, size_t count);
    void reopen();
    void end_at(uint64_t tick);

    byte_sink* sink_ = nullptr;
    sounding_note heard_ = {};
    // What the file plays from last_tick_ on: the tone, and its note (-1:
    // none, silence or a tone beyond MIDI's notes).
    tone playing_ = {};
    int playing_note_ = -1;
    int bend_sent_ = 0;
    bool bend_known_ = false;
    // A change not yet in the file: it goes in once it has sounded for a
    // tick, so the moment between the bytes of one keystroke (a period half
    // written) never becomes a note.
    tone waiting_ = {};
    uint64_t waiting_ns_ = 0;
    bool has_waiting_ = false;
    uint64_t bytes_ = 0;      // the file without the end a sync left
    uint64_t last_tick_ = 0;  // of the last event in bytes_
    bool ended_ = false;      // the end follows bytes_ in the sink
    uint64_t ended_tick_ = 0;
    bool full_ = false;
    bool finished_ = false;
};

// Appends to the data unless the file is full: room is always kept for
// the end a sync writes.
bool midi_recording::put(const uint8_t* bytes, size_t count)
{
    if (full_ || bytes_ + count + most_end_bytes > most_file_bytes) {
        full_ = true;
        return false;
    }
    reopen();
    sink_->append(bytes, count);
    bytes_ += count;
    return true;
}

void midi_recording::reopen()
{
    if (ended_) {
        sink_->truncate(bytes_);
        ended_ = false;
    }
}

// An event at `tick`, its delta from the one before; a silence longer than
// one delta holds is bridged by empty text events.
void midi_recording::put_event(uint64_t tick, const uint8_t* event, size_t count)
{
    const uint8_t filler[3] = {meta, meta_text, 0};
    while (tick - last_tick_ > longest_delta) {
        uint8_t bridge[4 + sizeof filler];
        size_t length = put_number(bridge, static_cast<uint32_t>(longest_delta));
        for (uint8_t byte : filler)
            bridge[length++] = byte;
        if (!put(bridge, length))
            return;
        last_tick_ += longest_delta;
    }
    uint8_t whole[4 + 8];
    size_t length = put_number(whole, static_cast<uint32_t>(tick - last_tick_));
    for (size_t index = 0; index < count; ++index)
        whole[length++] = event[index];
    if (put(whole, length))
        last_tick_ = tick;
}

void midi_recording::put_text(uint8_t type, const char* text)
{
    uint8_t event[4 + 2 + longest_text];
    size_t length = cut_text_length(text, longest_text);
    size_t at = 0;
    event[at++] = 0;  // at tick 0
    event[at++] = meta;
    event[at++] = type;
    at += put_number(event + at, static_cast<uint32_t>(length));
    for (size_t index = 0; index < length; ++index)
        event[at++] = static_cast<uint8_t>(text[index]);
    put(event, at);
}

void midi_recording::start(byte_sink& sink, const recording_setup& setup)
{
    *this = midi_recording();
    sink_ = &sink;
    sounding_note_reset(heard_);
    uint8_t head[head_bytes] = {'M',
                                'T',
                                'h',
                                'd',
                                0,
                                0,
                                0,
                                6,
                                0,
                                0,  // format 0: one track
                                0,
                                1,  // one track
                                static_cast<uint8_t>(ticks_per_quarter >> 8),
                                static_cast<uint8_t>(ticks_per_quarter & 0xFF),
                                'M',
                                'T',
                                'r',
                                'k',
                                0,
                                0,
                                0,
                                0};
    put(head, sizeof head);
    char title[longest_text + 1];
    recording_title(setup.tags, midi_extension, title, sizeof title);
    put_text(meta_track_name, title);
    const char* author = setup.tags.author ? setup.tags.author : setup.tags.tool;
    put_text(meta_text, author ? author : "");
    const uint8_t tempo[] = {meta,
                             0x51,
                             3,
                             static_cast<uint8_t>(quarter_us >> 16),
                             static_cast<uint8_t>(quarter_us >> 8),
                             static_cast<uint8_t>(quarter_us)};
    put_event(0, tempo, sizeof tempo);
    const uint8_t program[] = {program_change, square_lead};
    put_event(0, program, sizeof program);
    // RPN 0, the bend range: its number (CC 101 and 100), the semitones and
    // cents (CC 6 and 38), then the null RPN so no later data entry moves it.
    const uint8_t range[][3] = {{control_change, 101, 0},
                                {control_change, 100, 0},
                                {control_change, 6, midi_bend_range_semitones},
                                {control_change, 38, 0},
                                {control_change, 101, 127},
                                {control_change, 100, 127}};
    for (const auto& message : range)
        put_event(0, message, sizeof message);
}

// The waiting change goes into the file once it has sounded for a tick by
// time_ns.
void midi_recording::settle(uint64_t time_ns)
{
    if (has_waiting_ && time_ns - waiting_ns_ >= tick_ns) {
        has_waiting_ = false;
        play(waiting_, tick_at(waiting_ns_));
    }
}

void midi_recording::play(const tone& next, uint64_t tick)
{
    if (tick < last_tick_)
        tick = last_tick_;
    if (playing_note_ >= 0) {
        const uint8_t off[] = {note_off, static_cast<uint8_t>(playing_note_), 0};
        put_event(tick, off, sizeof off);
        playing_note_ = -1;
    }
    playing_ = next;
    if (next.period == 0)
        return;
    midi_bent_note note = midi_note_of_period(next.period);
    if (note.number < 0 || note.number > 127)
        return;
    if (!bend_known_ || note.bend != bend_sent_) {
        unsigned value = static_cast<unsigned>(note.bend - midi_bend_lowest);
        const uint8_t bend[] = {pitch_bend, static_cast<uint8_t>(value & 0x7F),
                                static_cast<uint8_t>(value >> 7)};
        put_event(tick, bend, sizeof bend);
        bend_sent_ = note.bend;
        bend_known_ = true;
    }
    const uint8_t on[] = {note_on, static_cast<uint8_t>(note.number), velocities[next.attenuation]};
    put_event(tick, on, sizeof on);
    playing_note_ = note.number;
}

void midi_recording::hear(const port_write& write)
{
    if (!sink_ || finished_)
        return;
    sounding_note_hear(heard_, write);
    uint32_t period = sounding_divider(heard_);
    tone now = {period, period ? heard_.written.attenuation[0] : uint8_t{0}};
    if (now == (has_waiting_ ? waiting_ : playing_))
        return;
    settle(write.time_ns);
    // A change that sounded for less than a tick is replaced.
    has_waiting_ = !(now == playing_);
    waiting_ = now;
    waiting_ns_ = write.time_ns;
}

// The end a sync leaves: the sounding note released and End of Track at
// `tick`, and the track's length counting them.
void midi_recording::end_at(uint64_t tick)
{
    if (tick < last_tick_)
        tick = last_tick_;
    if (ended_ && ended_tick_ == tick)
        return;
    reopen();
    if (tick - last_tick_ > longest_delta) {
        // Bridged in the data, so the end's delta fits.
        const uint8_t nothing[] = {meta, meta_text, 0};
        put_event(tick - 1, nothing, sizeof nothing);
        reopen();
    }
    uint8_t end[most_end_bytes];
    size_t length = put_number(end, static_cast<uint32_t>(tick - last_tick_));
    if (playing_note_ >= 0) {
        end[length++] = note_off;
        end[length++] = static_cast<uint8_t>(playing_note_);
        end[length++] = 0;
        end[length++] = 0;  // End of Track at the same tick
    }
    end[length++] = meta;
    end[length++] = 0x2F;
    end[length++] = 0;
    sink_->append(end, length);
    ended_ = true;
    ended_tick_ = tick;
    // The whole head in one piece, so a file sink rewrites it in one write.
    uint8_t head[head_bytes] = {'M',
                                'T',
                                'h',
                                'd',
                                0,
                                0,
                                0,
                                6,
                                0,
                                0,
                                0,
                                1,
                                static_cast<uint8_t>(ticks_per_quarter >> 8),
                                static_cast<uint8_t>(ticks_per_quarter & 0xFF),
                                'M',
                                'T',
                                'r',
                                'k'};
    put_u32_big(head + 18, static_cast<uint32_t>(bytes_ + length - head_bytes));
    sink_->overwrite(0, head, sizeof head);
}

void midi_recording::sync(uint64_t time_ns)
{
    if (!sink_ || finished_)
        return;
    settle(time_ns);
    end_at(tick_at(time_ns));
}

void midi_recording::finish(uint64_t time_ns)
{
    if (!sink_ || finished_)
        return;
    sync(time_ns);
    finished_ = true;
}

}  // namespace

const recording_format midi_format = {
    "MIDI",
    "--mid",
    midi_extension,
    "audio/midi",
    "write the notes that sound to FILE, a Standard MIDI File",
    "the MIDI recording stops here: a MIDI file holds at most 4 GiB",
    make_recorder_in<midi_recording>,
};
