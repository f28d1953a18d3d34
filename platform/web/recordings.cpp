#include "platform/web/recordings.h"

#include "pcjr/record/recording_formats.h"
#include "platform/platform.h"
#include "platform/version.h"
#include "platform/web/heap.h"

namespace {

growing_bytes write_log;
bool log_full = false;
growing_bytes file;

// Where a save builds its recorder: too big for the stack.
alignas(recorder_alignment) uint8_t recorder_room[recorder_most_bytes];

struct file_sink : byte_sink {
    void append(const uint8_t* bytes, size_t count) override { file.append(bytes, count); }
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

size_t save_recording(size_t format, uint32_t rate, uint64_t end_ns, int year, int month, int day)
{
    if (format >= recording_format_count)
        return 0;
    file.clear();
    file_sink sink;
    char date[sizeof "yyyy/mm/dd"];
    put_date(date, year, month, day);
    // The page's saves are all titled as veldran's own.
    recording_setup setup = {rate, {"veldran", nullptr, nullptr, "veldran " VELDRAN_VERSION, date}};
    recorder* recording = recording_formats[format]->make(recorder_room);
    recording->start(sink, setup);
    for (size_t index = 0; index < log_length(); ++index)
        recording->hear(logged()[index]);
    recording->finish(end_ns);
    return saved_size();
}

const uint8_t* saved_file()
{
    return file.data;
}
