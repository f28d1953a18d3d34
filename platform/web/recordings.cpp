#include "platform/web/recordings.h"

#include "pcjr/record/vgm_recorder.h"
#include "pcjr/record/wav_recording.h"
#include "platform/platform.h"
#include "platform/version.h"
#include "platform/web/heap.h"

namespace {

growing_bytes write_log;
bool log_full = false;
growing_bytes file;

// Too big for the stack.
wav_recording saved_recording;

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
    return write_log.size / sizeof(port_write);
}

const port_write* logged()
{
    return reinterpret_cast<const port_write*>(write_log.data);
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

void recordings_add(const port_write& write)
{
    if (write.port != system_control_port && write.port != sound_generator_port)
        return;
    if (!write_log.append(&write, sizeof write))
        log_full = true;
}

size_t save_wav(uint32_t rate, uint64_t end_ns)
{
    file.clear();
    file_sink sink;
    wav_recording& wav = saved_recording;
    wav.start(sink, rate);
    write_array writes(logged(), log_length());
    wav.finish(end_ns, writes);
    return saved_size();
}

namespace {

// yyyy/mm/dd, GD3's form of a date.
void put_date(char* out, int year, int month, int day)
{
    const int fields[3][2] = {{year, 4}, {month, 2}, {day, 2}};
    for (const auto& field : fields) {
        for (int digit = field[1] - 1, value = field[0]; digit >= 0; --digit, value /= 10)
            out[digit] = static_cast<char>('0' + value % 10);
        out += field[1];
        *out++ = '/';
    }
    out[-1] = '\0';
}

}  // namespace

size_t save_vgm(uint64_t end_ns, int year, int month, int day)
{
    file.clear();
    file_sink sink;
    char date[sizeof "yyyy/mm/dd"];
    put_date(date, year, month, day);
    // The page saves every log as veldran.vgm.
    vgm_tag tag = {"veldran", "veldran " VELDRAN_VERSION, date};
    vgm_recorder vgm;
    vgm.start(sink, &tag);
    for (size_t index = 0; index < log_length(); ++index) {
        const port_write& write = logged()[index];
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
