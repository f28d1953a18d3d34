// platform.h for the page: the keyboard program runs on an emulated PCjr in
// the page's wasm module.  The BIOS video and port services are the
// machine's (pcjr/machine_services.cpp); the keyboard, the way out and the
// clock come from the page's JavaScript through the imports below.  wait_key
// really waits: wasm-opt's asyncify pass lets it unwind the program's stack
// to the page and rewind it when a key arrives, so the key loop is the one
// DOS and Linux run.
#include "midi/midi_keys.h"
#include "midi/midi_parser.h"
#include "pcjr/machine.h"
#include "pcjr/record/recording_formats.h"
#include "pcjr/sound/midi_pitch.h"
#include "pcjr/sound/sounding_note.h"
#include "platform/platform.h"
#include "platform/web/audio_stream.h"
#include "platform/web/recordings.h"
#include "platform/web/screen_text.h"
#include "player/main_loop.h"
#include "player/octave.h"

#define PAGE_IMPORT(name) __attribute__((import_module("platform"), import_name(#name)))
#define PAGE_EXPORT(name) extern "C" __attribute__((export_name(#name)))

extern "C" {
// The next keystroke, scan code high, character code low.  The build names
// this import to asyncify: it alone may unwind.
PAGE_IMPORT(wait_key) uint16_t page_wait_key();
// Ends the program; the page stops it there and never comes back.
[[noreturn]] PAGE_IMPORT(exit_program) void page_exit_program(uint32_t return_code);
// Milliseconds since the program started at which the keystroke being
// handled happened; never goes back.
PAGE_IMPORT(clock_ms) double page_clock_ms();
// A write to a sound port, for the page to pass to its AudioWorklet.
PAGE_IMPORT(port_written) void page_port_written(uint32_t port, uint32_t value, double time_ms);
}

namespace {

pcjr_machine machine;

// For the page to name the note sounding; the worklet's chip makes the
// sound.
sounding_note sounding;
char sounding_name[note_name_bytes];
char key_name[midi_note_name_bytes];

// The keystroke the program took last, and the one it had taken when it
// last wrote to the chip: the key that became what sounds, which the page
// lights (typed, tapped or sent by a MIDI note alike).
uint8_t key_taken;
uint8_t key_heard;

uint64_t key_time_ns(void* /*context*/)
{
    double ms = page_clock_ms();
    return ms > 0 ? static_cast<uint64_t>(ms * 1e6) : 0;
}

void hear_write(void* /*context*/, const port_write& write)
{
    recordings_add(write);
    sounding_note_hear(sounding, write);
    if (write.port == sound_generator_port)
        key_heard = key_taken;
    page_port_written(write.port, write.value, static_cast<double>(write.time_ns) / 1e6);
}

char screen_text[screen_text_bytes];

// Where asyncify keeps the unwound stack: a header of two addresses (next
// free byte, end) and the room after it.
struct asyncify_region {
    uint32_t next;
    uint32_t end;
    uint8_t room[4096];
};
asyncify_region unwind_region;

// The MIDI inputs' notes, as the keys they become (midi/midi_keys.h).
midi_parser midi_bytes;
midi_keys midi_mapping;
midi_keystrokes midi_strokes;

audio_stream live_stream;
int16_t rendered[2048];
float rendered_float[2048];

}  // namespace

uint16_t wait_key()
{
    uint16_t key = page_wait_key();
    key_taken = static_cast<uint8_t>(key);
    return key;
}

void exit_program(uint8_t return_code)
{
    page_exit_program(return_code);
}

void pause_for_nops(uint8_t /*count*/)
{
    // Writes to the emulated chip take effect at their time stamp; there is
    // no bus to wait for.
}

// The program's side: a fresh machine, then the keyboard program, which
// returns to the page each time it waits for a key.
PAGE_EXPORT(program_start) void program_start()
{
    machine_reset(machine, {key_time_ns, nullptr});
    machine_listen(machine, {hear_write, nullptr, nullptr});
    sounding_note_reset(sounding);
    midi_bytes = {};
    midi_mapping = {};
    key_taken = key_heard = 0;
    bind_machine(&machine);
    recordings_start();
}

PAGE_EXPORT(program_run) void program_run()
{
    run_keyboard();
}

PAGE_EXPORT(unwind_data) uint32_t unwind_data()
{
    unwind_region.next = reinterpret_cast<uintptr_t>(unwind_region.room);
    unwind_region.end = reinterpret_cast<uintptr_t>(unwind_region.room + sizeof unwind_region.room);
    return reinterpret_cast<uintptr_t>(&unwind_region);
}

PAGE_EXPORT(screen_generation) uint32_t screen_generation()
{
    return machine.display.generation;
}

PAGE_EXPORT(screen_lines) const char* screen_lines()
{
    write_screen_text(machine.display, screen_text);
    return screen_text;
}

PAGE_EXPORT(cursor_row) int cursor_row()
{
    return machine.display.cursor_row;
}

PAGE_EXPORT(cursor_column) int cursor_column()
{
    return machine.display.cursor_column;
}

PAGE_EXPORT(rows_in_use) int page_rows_in_use()
{
    return rows_in_use(machine.display);
}

PAGE_EXPORT(columns_in_use) int page_columns_in_use()
{
    return columns_in_use(machine.display);
}

// The name of the note sounding ("A4 440.4 Hz", "silent"), NUL-ended.
PAGE_EXPORT(note_name) const char* note_name()
{
    name_note(sounding_divider(sounding), sounding_name);
    return sounding_name;
}

// The character code of the keystroke whose note sounds now, or 0 while
// the chip is silent.
PAGE_EXPORT(sounding_key) uint32_t sounding_key()
{
    return sounding_divider(sounding) ? key_heard : 0;
}

// The octave shift in force, -3 to +3, as the indicator shows it.
PAGE_EXPORT(octave_shift) int octave_shift()
{
    return octave;
}

// The note ("A4") an upper-case letter plays at the octave in force,
// NUL-ended; empty for a key that plays none.
PAGE_EXPORT(key_note) const char* key_note(uint32_t key)
{
    name_key_note(static_cast<uint8_t>(key), key_name);
    return key_name;
}

// A byte from a MIDI input: how many keys it makes, at midi_key_codes,
// with a line for the player at midi_notice (empty for none).
PAGE_EXPORT(midi_byte) uint32_t midi_byte(uint32_t byte)
{
    midi_strokes.count = 0;
    midi_strokes.notice[0] = '\0';
    midi_note_event event;
    if (parse_midi_byte(midi_bytes, static_cast<uint8_t>(byte), &event))
        midi_note_keys(midi_mapping, event, midi_strokes);
    return static_cast<uint32_t>(midi_strokes.count);
}

PAGE_EXPORT(midi_key_codes) const uint8_t* midi_key_codes()
{
    return midi_strokes.keys;
}

PAGE_EXPORT(midi_notice) const char* midi_notice()
{
    return midi_strokes.notice;
}

// A key from elsewhere (the keyboard, the on-screen keys, a take), so that
// the MIDI notes know the octave the program is at.
PAGE_EXPORT(midi_hear_key) void midi_hear_key(uint32_t code)
{
    midi_keys_hear_key(midi_mapping, static_cast<uint8_t>(code));
}

// The recording formats, for the page's Save buttons: how many, and each
// one's name ("WAV"), extension (".wav") and media type ("audio/wav"),
// NUL-ended.
PAGE_EXPORT(recording_format_count) uint32_t page_recording_format_count()
{
    return static_cast<uint32_t>(recording_format_count);
}

PAGE_EXPORT(recording_format_name) const char* page_recording_format_name(uint32_t format)
{
    return format < recording_format_count ? recording_formats[format]->name : "";
}

PAGE_EXPORT(recording_format_extension) const char* page_recording_format_extension(uint32_t format)
{
    return format < recording_format_count ? recording_formats[format]->extension : "";
}

PAGE_EXPORT(recording_format_media_type)
const char* page_recording_format_media_type(uint32_t format)
{
    return format < recording_format_count ? recording_formats[format]->media_type : "";
}

PAGE_EXPORT(save_recording_file)
uint32_t save_recording_file(uint32_t format, uint32_t rate, double end_ms, int year, int month,
                             int day)
{
    uint64_t end_ns = end_ms > 0 ? static_cast<uint64_t>(end_ms * 1e6) : 0;
    return static_cast<uint32_t>(save_recording(format, rate, end_ns, year, month, day));
}

PAGE_EXPORT(saved_bytes) const uint8_t* saved_bytes()
{
    return saved_file();
}

// The AudioWorklet's side, in an instance of its own.

PAGE_EXPORT(audio_start) void audio_start(uint32_t rate)
{
    audio_stream_start(live_stream, rate);
}

PAGE_EXPORT(audio_write) void audio_write(double frame, uint32_t port, uint32_t value)
{
    uint64_t at = frame > 0 ? static_cast<uint64_t>(frame) : 0;
    audio_stream_queue_write(live_stream, at, static_cast<uint16_t>(port),
                             static_cast<uint8_t>(value));
}

// The next `count` frames (at most 2048) as floats, for the worklet's
// output: the 16-bit samples over 32,768, exactly.
PAGE_EXPORT(audio_render) const float* audio_render(uint32_t count)
{
    if (count > sizeof rendered / sizeof rendered[0])
        count = sizeof rendered / sizeof rendered[0];
    audio_stream_render(live_stream, rendered, count);
    for (uint32_t i = 0; i < count; ++i)
        rendered_float[i] = static_cast<float>(rendered[i]) * (1.0f / 32768.0f);
    return rendered_float;
}

PAGE_EXPORT(audio_frames) double audio_frames()
{
    return static_cast<double>(audio_stream_frames(live_stream));
}

PAGE_EXPORT(audio_late_writes) double audio_late_writes()
{
    return static_cast<double>(live_stream.renderer.late_writes);
}

PAGE_EXPORT(audio_most_late_frames) double audio_most_late_frames()
{
    return static_cast<double>(live_stream.renderer.most_late_samples);
}
