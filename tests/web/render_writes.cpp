// Renders a list of port writes the way the page's AudioWorklet does, with
// the native build of the same stream, so the wasm build can be compared
// with it sample for sample.
//
//   render_writes RATE FRAMES LIST OUT
//
// LIST holds one write a line, "QUANTUM FRAME PORT VALUE" in decimal: the
// write is given before quantum QUANTUM (of 128 frames) renders, meant for
// FRAME.  OUT receives FRAMES 16-bit little-endian samples.
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "platform/web/audio_stream.h"

namespace {

struct scheduled_write {
    unsigned long long quantum;
    unsigned long long frame;
    unsigned port;
    unsigned value;
};

audio_stream stream;

bool read_list(const char* path, std::vector<scheduled_write>& writes)
{
    FILE* file = fopen(path, "r");
    if (!file)
        return false;
    scheduled_write write;
    while (fscanf(file, "%llu %llu %u %u", &write.quantum, &write.frame, &write.port,
                  &write.value) == 4)
        writes.push_back(write);
    bool whole = feof(file) != 0;
    fclose(file);
    return whole;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: render_writes RATE FRAMES LIST OUT\n");
        return 2;
    }
    uint32_t rate = static_cast<uint32_t>(strtoul(argv[1], nullptr, 10));
    unsigned long long frames = strtoull(argv[2], nullptr, 10);
    std::vector<scheduled_write> writes;
    if (!read_list(argv[3], writes)) {
        fprintf(stderr, "render_writes: cannot read the write list %s\n", argv[3]);
        return 2;
    }
    FILE* out = fopen(argv[4], "wb");
    if (!out) {
        fprintf(stderr, "render_writes: cannot create %s\n", argv[4]);
        return 2;
    }
    audio_stream_start(stream, rate);
    size_t next = 0;
    int16_t block[audio_quantum_frames];
    uint8_t bytes[2 * audio_quantum_frames];
    for (unsigned long long quantum = 0; quantum * audio_quantum_frames < frames; ++quantum) {
        for (; next < writes.size() && writes[next].quantum <= quantum; ++next)
            audio_stream_queue_write(stream, writes[next].frame,
                                     static_cast<uint16_t>(writes[next].port),
                                     static_cast<uint8_t>(writes[next].value));
        audio_stream_render(stream, block, audio_quantum_frames);
        for (size_t i = 0; i < audio_quantum_frames; ++i) {
            bytes[2 * i] = static_cast<uint8_t>(block[i]);
            bytes[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(block[i]) >> 8);
        }
        unsigned long long left = frames - quantum * audio_quantum_frames;
        size_t count =
            left < audio_quantum_frames ? static_cast<size_t>(left) : audio_quantum_frames;
        if (fwrite(bytes, 2, count, out) != count) {
            fprintf(stderr, "render_writes: cannot write %s\n", argv[4]);
            fclose(out);
            return 1;
        }
    }
    if (fclose(out) != 0) {
        fprintf(stderr, "render_writes: cannot write %s\n", argv[4]);
        return 1;
    }
    return 0;
}
