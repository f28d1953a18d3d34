/*
 * Turns MIDI input, either a live stream or a whole file read into memory, into keystrokes with
 * times. Opening decides between the two: a stream stays open and is read a little at a time,
 * while a file is parsed at once and its notes wait for their moment. A caller asks how long it
 * may wait, calls take() to move what has arrived or come due into queued_, then draws keys from
 * that queue. Both sources share the queue and the translation state in keys_; stream keys carry
 * time 0, file keys their scheduled time.
 */
#include "platform/linux/midi/midi_input.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

const uint8_t key_escape = 0x1B;
const uint64_t escape_after_ns = 1000000000;

std::string reason(int error)
{
    std::string text = strerror(error);
    if (error == EACCES || error == EPERM)
        text += " (a MIDI device is for the 'audio' group: sudo adduser $USER audio, then log in "
                "again)";
    if (error == ENOENT)
        text += " ('veldran --midi-in list' shows the MIDI devices)";
    return text;
}

setup_result cannot(const std::string& what, const std::string& path, const std::string& why)
{
    return failed("cannot " + what + " MIDI input '" + path + "': " + why);
}

// Reads to the end of the file. The size is checked after each block, so the buffer passes the
// limit by at most one block before EFBIG is returned.
bool read_whole(int fd, std::vector<uint8_t>& bytes, int& error)
{
    uint8_t block[65536];
    for (;;) {
        ssize_t got = read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = errno;
            return false;
        }
        if (got == 0)
            return true;
        bytes.insert(bytes.end(), block, block + got);
        if (bytes.size() > largest_midi_file) {
            error = EFBIG;
            return false;
        }
    }
}

}  // namespace

setup_result midi_input::open(const std::string& path, bool end_by_escape)
{
    path_ = path;
    // Not blocking: a FIFO with no writer yet would hold the open, and a
    // device is read as it comes.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return cannot("open", path, reason(errno));
    owned_fd opened(fd);
    struct stat status;
    if (fstat(fd, &status) != 0)
        return cannot("read", path, reason(errno));
    if (S_ISDIR(status.st_mode))
        return cannot("read", path, strerror(EISDIR));
    // The keys come from standard input: the same bytes cannot be notes too.
    struct stat keys;
    // Device and inode together identify the file whatever path named it. If standard input is
    // closed, fstat fails and the comparison is skipped.
    if (fstat(STDIN_FILENO, &keys) == 0 && keys.st_dev == status.st_dev &&
        keys.st_ino == status.st_ino)
        return cannot("play", path,
                      "it is standard input, where veldran reads its keys; give the MIDI "
                      "source by a name of its own");
    if (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) {
        // The descriptor moves into stream_ so that read_stream can go on using it after this
        // returns.
        stream_ = std::move(opened);
        return succeeded();
    }
    if (!S_ISREG(status.st_mode))
        return cannot("play", path, "it is neither a MIDI device, a stream nor a MIDI file");
    // Refuses a large file before reading any of it; read_whole checks again because the file can
    // grow meanwhile.
    if (status.st_size > static_cast<off_t>(largest_midi_file))
        return cannot("play", path, "it is larger than any MIDI file VELDRAN plays (64 MiB)");
    std::vector<uint8_t> bytes;
    int error = 0;
    if (!read_whole(fd, bytes, error))
        return cannot("read", path, error == EFBIG ? "it grew past 64 MiB" : reason(error));
    if (!is_midi_file(bytes.data(), bytes.size()))
        return cannot("play", path,
                      "it is neither a MIDI device, a stream nor a MIDI file (which starts with "
                      "MThd)");
    file_ = read_midi_file(bytes.data(), bytes.size());
    if (!file_.ok)
        return cannot("play", path, file_.fault);
    // Reached only for a file, so a stream never queues an Escape of its own.
    escape_due_ = end_by_escape;
    return succeeded();
}

// File times count from this moment, so it must be set before due times mean anything.
void midi_input::start(uint64_t now_ns)
{
    start_ns_ = now_ns;
}

// Returns -1 when nothing is scheduled and 0 when something is already due. With 2.7 ms to go it
// returns 2, and take() sleeps the remaining 0.7 ms.
int midi_input::due_in_ms(uint64_t now_ns) const
{
    uint64_t due_ns = next_due_ns();
    if (due_ns == UINT64_MAX)
        return -1;
    if (due_ns <= now_ns)
        return 0;
    // Rounded down: a wait in milliseconds may end late by one more, which
    // take() makes up by sleeping to the time itself.
    uint64_t ms = (due_ns - now_ns) / 1000000;
    // The cap keeps the value within an int; a caller with longer to wait simply asks again.
    return ms > 60000 ? 60000 : static_cast<int>(ms);
}

// One event may give several keystrokes, or none; all of them get the same time.
void midi_input::add(const midi_note_event& event, uint64_t time_ns, notice_board& notices)
{
    midi_keystrokes strokes = {};
    midi_note_keys(keys_, event, strokes);
    for (int index = 0; index < strokes.count; ++index)
        queued_.push_back({strokes.keys[index], time_ns});
    if (strokes.notice[0] != '\0')
        notices.post(strokes.notice);
}

void midi_input::read_stream(notice_board& notices)
{
    // One read a wait: a stream that never pauses (/dev/zero, say) still
    // leaves the keyboard its turn.
    uint8_t bytes[256];
    for (;;) {
        ssize_t got = read(stream_.get(), bytes, sizeof bytes);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN)
            return;
        if (got <= 0) {
            notices.post(got == 0 ? "MIDI input '" + path_ + "' has ended; the keyboard plays on"
                                  : "MIDI input '" + path_ + "' is gone (" + strerror(errno) +
                                        "); the keyboard plays on");
            stream_.close();
            return;
        }
        for (ssize_t index = 0; index < got; ++index) {
            midi_note_event event = {};
            // parser_ lives on between reads, so a message split across two of them is still put
            // together.
            if (parse_midi_byte(parser_, bytes[index], &event))
                add(event, 0, notices);
        }
        return;
    }
}

// Notes come first, then the Escape one second after the file's last event: a start at 10 s and a
// last event at 2.5 s make it due at 13.5 s. UINT64_MAX means nothing is left.
uint64_t midi_input::next_due_ns() const
{
    if (next_note_ < file_.notes.size())
        return start_ns_ + file_.notes[next_note_].time_us * 1000;
    if (escape_due_)
        return start_ns_ + file_.last_event_us * 1000 + escape_after_ns;
    return UINT64_MAX;
}

void midi_input::take(uint64_t now_ns, bool readable, notice_board& notices)
{
    if (readable && stream_.is_open())
        read_stream(notices);
    // Less than a millisecond early: the rest is slept, so that a note
    // starts at its time, not up to a millisecond after it.
    uint64_t due_ns = next_due_ns();
    // Keys already queued are not held back by this sleep.
    if (due_ns > now_ns && due_ns - now_ns < 1000000 && queued_.empty()) {
        struct timespec rest = {0, static_cast<long>(due_ns - now_ns)};
        while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
        }
        // Counts the note as due without reading the clock again.
        now_ns = due_ns;
    }
    while (next_note_ < file_.notes.size() && next_due_ns() <= now_ns) {
        // Taken before next_note_ advances, since next_due_ns() looks at that index.
        uint64_t due = next_due_ns();
        add(file_.notes[next_note_++].event, due, notices);
    }
    if (next_note_ == file_.notes.size() && escape_due_ && next_due_ns() <= now_ns) {
        queued_.push_back({key_escape, next_due_ns()});
        // Cleared so that the Escape is queued once and next_due_ns() then reports nothing left.
        escape_due_ = false;
    }
}

// Keys from a stream have time 0 and are passed over, as they have no scheduled time to compare.
uint64_t midi_input::earliest_unplayed_ns() const
{
    for (const queued_key& queued : queued_)
        if (queued.time_ns != 0)
            return queued.time_ns;  // queued in time order, before any to come
    return next_due_ns();
}

bool midi_input::next_key(uint16_t& key, uint64_t& time_ns)
{
    if (queued_.empty())
        return false;
    key = queued_.front().code;
    time_ns = queued_.front().time_ns;
    queued_.pop_front();
    return true;
}
