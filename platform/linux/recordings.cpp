#include "platform/linux/recordings.h"

#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <new>

#include "platform/linux/config/options.h"

struct recordings::taken {
    const recording_format* format = nullptr;
    recording_file file;
    recorder* recording = nullptr;  // in room, once started
    void* room = nullptr;
    bool told_full = false;
    std::string path;      // as the user gave it
    uint64_t kept_ns = 0;  // the recording on disk holds up to this time
    bool told_failed = false;

    ~taken()
    {
        if (room)
            ::operator delete (room, std::align_val_t{recorder_alignment});
    }
};

recordings::recordings(notice_board& notices, write_failures& failures)
    : notices_(notices), failures_(failures)
{
    for (size_t index = 0; index < recording_format_count; ++index) {
        takes_.push_back(std::make_unique<taken>());
        takes_.back()->format = recording_formats[index];
    }
}

recordings::~recordings() = default;

setup_result recordings::start_one(const recording_format& format, int fd, const std::string& path,
                                   uint32_t rate, const take_description& take)
{
    for (auto& one : takes_) {
        if (one->format != &format)
            continue;
        if (one->recording || started_)
            return succeeded();
        one->file.open(fd, std::string(format.name) + " file '" + path + "'", failures_);
        one->path = path;
        one->room = ::operator new (recorder_most_bytes, std::align_val_t{recorder_alignment});
        one->recording = format.make(one->room);
        std::string name = path.substr(path.rfind('/') + 1);
        std::string tool = std::string("veldran ") + veldran_version;
        char date[sizeof "yyyy/mm/dd"] = {};
        time_t now = time(nullptr);
        struct tm local;
        if (!localtime_r(&now, &local) || strftime(date, sizeof date, "%Y/%m/%d", &local) == 0)
            date[0] = '\0';
        recording_setup setup = {rate,
                                 {name.c_str(), take.title.empty() ? nullptr : take.title.c_str(),
                                  take.author.empty() ? nullptr : take.author.c_str(), tool.c_str(),
                                  date}};
        one->recording->start(one->file, setup);
        one->recording->sync(0);
        return one->file.write_start();
    }
    return succeeded();
}

void recordings::keep_file(const recording_format& format, owned_fd fd)
{
    for (auto& one : takes_)
        if (one->format == &format)
            one->file.keep(std::move(fd));
}

void recordings::start()
{
    if (started_)
        return;
    started_ = true;
    std::vector<recording_file*> files;
    for (auto& one : takes_)
        files.push_back(&one->file);
    keeper_.start(files.data(), static_cast<int>(files.size()));
}

void recordings::hear(const port_write& write)
{
    if (!started_ || finished_)
        return;
    for (auto& one : takes_)
        if (one->recording)
            one->recording->hear(write);
}

namespace {

// "0:12", "1:02:03": a length of a recording as a player shows it.
std::string minutes_and_seconds(uint64_t time_ns)
{
    uint64_t seconds = time_ns / 1000000000u;
    char text[32];
    if (seconds >= 3600)
        snprintf(text, sizeof text, "%llu:%02llu:%02llu",
                 static_cast<unsigned long long>(seconds / 3600),
                 static_cast<unsigned long long>(seconds / 60 % 60),
                 static_cast<unsigned long long>(seconds % 60));
    else
        snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                 static_cast<unsigned long long>(seconds % 60));
    return text;
}

// Why a recording's file took no more, as a person would say it.
std::string why_not_written(int error)
{
    switch (error) {
    case ENOSPC:
        return "the disk is full";
    case EDQUOT:
        return "the disk quota is used up";
    case EFBIG:
        return "the file size limit is reached";
    default: {
        std::string reason = strerror(error);
        if (!reason.empty())
            reason[0] = static_cast<char>(tolower(static_cast<unsigned char>(reason[0])));
        return reason;
    }
    }
}

}  // namespace

// Told the moment it happens, in the notice rows while the user plays: the
// file keeps what its last sync left, and the exit status says so again.
void recordings::tell_if_failed(taken& one)
{
    if (one.told_failed || !one.file.failure())
        return;
    one.told_failed = true;
    notices_.post(why_not_written(one.file.failure()) + ": " + one.path + " keeps the first " +
                  minutes_and_seconds(one.kept_ns) + "; playing goes on");
}

// Every file on disk made complete as it stands; said once when a
// recording has reached its format's limit, or can no longer be written.
void recordings::sync_all(uint64_t time_ns)
{
    last_sync_ns_ = time_ns;
    for (auto& one : takes_) {
        if (!one->recording)
            continue;
        one->recording->sync(time_ns);
        one->file.sync();
        tell_if_failed(*one);
        if (!one->file.failure())
            one->kept_ns = time_ns;
        if (one->recording->full() && !one->told_full) {
            one->told_full = true;
            notices_.post(one->format->full_notice);
        }
    }
}

void recordings::bring_to(uint64_t time_ns)
{
    if (!started_ || finished_)
        return;
    for (auto& one : takes_)
        if (one->recording)
            one->recording->bring_to(time_ns);
    if (time_ns - last_sync_ns_ >= recording_sync_interval_ns)
        sync_all(time_ns);
}

void recordings::finish(uint64_t time_ns, bool by_signal)
{
    if (!started_ || finished_)
        return;
    bring_to(time_ns);
    finished_ = true;
    for (auto& one : takes_) {
        if (!one->recording)
            continue;
        one->recording->finish(time_ns);
        one->file.sync();
    }
    // Well within the second an ending signal may take, beside the moment
    // veldran waits for its stalled readers.
    const int disk_wait_after_signal_ms = 300;
    keeper_.finish(by_signal ? disk_wait_after_signal_ms : disk_keeper::no_limit_ms);
    for (auto& one : takes_)
        one->file.close();
}
