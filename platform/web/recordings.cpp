#include "platform/web/recordings.h"

#include "pcjr/ports.h"
#include "pcjr/record/vgm_recorder.h"
#include "pcjr/record/wav_recorder.h"
#include "pcjr/sound/sound_renderer.h"
#include "platform/web/heap.h"

namespace {

struct logged_write {
    uint64_t time_ns;
    uint16_t port;
    uint8_t value;
};

growing_bytes write_log;
bool log_full = false;
growing_bytes file;

// Too big for the stack.
sound_renderer wav_renderer;

struct file_sink : byte_sink {
    void append(const uint8_t* bytes, size_t count) override
    {
        file.append(bytes, count);
    }
    void overwrite(uint64_t offset, const uint8_t* bytes, size_t count) override
    {
        if (offset + count > file.size)
            return;
        for (size_t i = 0; i < count; ++i)
            file.data[offset + i] = bytes[i];
    }
    void truncate(uint64_t size) override
    {
        if (size < file.size)
            file.size = static_cast<size_t>(size);
    }
};

size_t log_length()
{
    return write_log.size / sizeof(logged_write);
}

const logged_write& logged(size_t index)
{
    return reinterpret_cast<const logged_write*>(write_log.data)[index];
}

void render_until(wav_recorder& wav, uint64_t step)
{
    int16_t block[1024];
    size_t got;
    while ((got = wav_renderer.render_before(step, block, sizeof block / sizeof block[0])) > 0)
        wav.add(block, got);
}

// The last half width of samples, which waited for writes that will not
// come, and then, when nothing sounds any more, the output coupling's fade
// (at most fade_out_ms), so the file ends in silence rather than a click.
void render_ending(wav_recorder& wav, uint64_t step)
{
    const uint64_t fade_out_ms = 100;
    const size_t piece = 64;
    int16_t block[piece];
    uint64_t end = wav_renderer.buffer.samples_before(step);
    bool silent = !wav_renderer.sounding();
    uint64_t latest = end + (silent ? wav_renderer.buffer.rate() * fade_out_ms / 1000 : 0);
    while (wav_renderer.samples_rendered() < latest) {
        uint64_t done = wav_renderer.samples_rendered();
        uint64_t left = (done < end ? end : latest) - done;
        size_t count = left < piece ? static_cast<size_t>(left) : piece;
        wav_renderer.render(block, count);
        wav.add(block, count);
        if (silent && wav_renderer.samples_rendered() >= end && block[count - 1] == 0 &&
            block[count / 2] == 0)
            break;
    }
}

size_t saved_size()
{
    return file.failed || log_full ? 0 : file.size;
}

}  // namespace

void recordings_start()
{
    write_log.clear();
    log_full = false;
}

void recordings_add(const port_access& access)
{
    if (!access.is_write || (access.port != system_control_port && access.port != sound_generator_port))
        return;
    logged_write write = {access.time_ns, access.port, access.value};
    if (!write_log.append(&write, sizeof write))
        log_full = true;
}

size_t save_wav(uint32_t rate, uint64_t end_ns)
{
    file.clear();
    file_sink sink;
    wav_recorder wav;
    wav.start(sink, rate);
    wav_renderer.start(rate);
    for (size_t index = 0; index < log_length(); ++index) {
        const logged_write& write = logged(index);
        uint64_t step = chip_steps_at(write.time_ns);
        render_until(wav, step);
        wav_renderer.write(write.port, write.value, step);
    }
    uint64_t end = chip_steps_at(end_ns);
    render_until(wav, end);
    render_ending(wav, end);
    wav.finish();
    return saved_size();
}

size_t save_vgm(uint64_t end_ns)
{
    file.clear();
    file_sink sink;
    vgm_recorder vgm;
    vgm.start(sink);
    for (size_t index = 0; index < log_length(); ++index) {
        const logged_write& write = logged(index);
        if (write.port == sound_generator_port)
            vgm.write(write.value, write.time_ns);
    }
    vgm.finish(end_ns);
    return saved_size();
}

const uint8_t* saved_file()
{
    return file.data;
}
