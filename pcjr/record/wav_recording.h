// A WAV recording of the PCjr's sound: timed port writes rendered by a
// renderer of the recording's own, at its rate, into a wav_recorder.  The
// writes it hears wait inside it until it is brought up to a time, so a
// recording never has to hold up the machine it listens to.
#ifndef VELDRAN_PCJR_RECORD_WAV_RECORDING_H
#define VELDRAN_PCJR_RECORD_WAV_RECORDING_H

#include <stdint.h>

#include "pcjr/port_write.h"
#include "pcjr/record/recorder.h"
#include "pcjr/record/wav_recorder.h"
#include "pcjr/sound/sound_renderer.h"

// How long a recording that ends in silence runs on at most, so the output
// coupling's fade dies away and the file ends in silence, not a click.
const uint64_t wav_fade_out_ms = 100;

// Writes heard and not rendered yet.  The keyboard program waits for a key
// after every few writes, and each wait renders them; should this many come
// without one, they are rendered as the next arrives.
const size_t wav_most_waiting_writes = 1024;

class wav_recording final : public recorder {
public:
    void start(byte_sink& sink, const recording_setup& setup) override;
    void hear(const port_write& write) override;
    // Renders every sample that nothing from time_ns on can change, with the
    // writes heard before them applied at their times; later writes wait.
    void bring_to(uint64_t time_ns) override;
    void sync(uint64_t time_ns) override;
    // Renders up to time_ns exactly with every write heard (the last half
    // width too, which waited for writes that can no longer come), then lets
    // the fade die away if nothing sounds any more, and completes the
    // header.
    void finish(uint64_t time_ns) override;
    bool full() const override { return wav_.full(); }

private:
    void render_until(uint64_t time_ns);
    void render_to_sample(uint64_t end, write_source& writes);

    sound_renderer renderer_;
    wav_recorder wav_;
    port_write waiting_[wav_most_waiting_writes];
    size_t waiting_count_ = 0;
    bool finished_ = false;
};

#endif
