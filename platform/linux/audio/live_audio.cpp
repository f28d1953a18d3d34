#include "platform/linux/audio/live_audio.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/linux/config/options.h"

namespace {

// A device that falls behind a few times within a few seconds gets a block
// twice as long; a late block now and then, on a busy machine, does not
// count.
const int late_blocks_to_grow = 3;
const uint64_t late_blocks_within_ns = 2000000000;
const uint32_t largest_grown_block = 4096;
const uint64_t warm_up_blocks = 8;  // callbacks while the device starts count for nothing

// A stream silent for this long (a tenth of a second of frames) with nothing
// queued sleeps; a note's fade dies away below the last bit some 0.2 s after
// it ends, so a pause between two notes a player makes rarely sleeps at all.
const uint32_t quiet_frames_per_sleep_divisor = 10;

// A write that finds the queue full waits for the audio thread to empty it,
// in naps short beside a block (128 frames at 48 kHz last 2.7 ms), but holds
// up the keystroke it belongs to no longer than a person would take for a
// slip of the finger: after that the device counts as stopped.
const auto nap_while_full = std::chrono::microseconds(200);
const auto longest_wait_for_room = std::chrono::milliseconds(50);
const int naps_before_giving_up = static_cast<int>(longest_wait_for_room / nap_while_full);

// The queued writes as the renderer takes them, each moved from its time on
// the machine's clock to its frame in the stream.  A write lands one block
// behind where it would be if it had no latency at all: it moves the samples
// from the end of this block less its age on.  Everything written since the
// last block is then placed at its own time, and nothing arrives too late
// to place.
template <typename queue>
struct writes_for_block final : write_source {
    writes_for_block(queue& pending, const sound_renderer& renderer, uint32_t rate, uint64_t now,
                     size_t frames)
        : pending_(pending),
          renderer_(renderer),
          rate_(rate),
          now_ns_(now),
          newest_(renderer.samples_rendered() + frames - 1)
    {
    }

    bool peek(port_write& write) override
    {
        if (!pending_.peek(write))
            return false;
        uint64_t age =
            now_ns_ > write.time_ns ? (now_ns_ - write.time_ns) * rate_ / 1000000000u : 0;
        write.time_ns = renderer_.frame_time_ns(newest_ > age ? newest_ - age : 0);
        return true;
    }
    void take() override { pending_.drop(); }

    queue& pending_;
    const sound_renderer& renderer_;
    uint32_t rate_;
    uint64_t now_ns_;
    uint64_t newest_;
};

// ALSA, which SDL loads, prints its complaints straight to standard error,
// where they would land in the middle of the screen; SDL's error text says
// the same in one line.  Standard error is closed off while SDL opens or
// closes the device.
struct quiet_standard_error {
    int saved = -1;
    quiet_standard_error()
    {
        fflush(stderr);
        saved = dup(STDERR_FILENO);
        int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved >= 0 && nowhere >= 0)
            dup2(nowhere, STDERR_FILENO);
        if (nowhere >= 0)
            close(nowhere);
    }
    ~quiet_standard_error()
    {
        if (saved < 0)
            return;
        fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
    }
};

// What went wrong, and SDL's own words for it: some of SDL's end in a full
// stop, which inside the parentheses, before "; try", would read twice.
std::string with_sdl_detail(const sdl_library& sdl, std::string reason)
{
    const char* detail = sdl.GetError();
    std::string words = detail ? detail : "";
    while (!words.empty() && (words.back() == '.' || words.back() == ' '))
        words.pop_back();
    if (!words.empty())
        reason += " (SDL: " + words + ")";
    return reason;
}

// veldran catches the ending signals itself, to finish its recordings.
setup_result start_sdl_audio(const sdl_library& sdl)
{
    sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (sdl.InitSubSystem(SDL_INIT_AUDIO) == 0)
        return succeeded();
    return failed(with_sdl_detail(sdl, "SDL cannot start its audio"));
}

// "; try A, B, or C", or nothing with nothing to try.
std::string what_to_try(const std::vector<std::string>& tries)
{
    std::string said;
    for (size_t index = 0; index < tries.size(); ++index) {
        if (tries[index].empty())
            continue;
        said += said.empty() ? "; try " : index + 1 == tries.size() ? ", or " : ", ";
        said += tries[index];
    }
    return said;
}

// dummy plays into nothing and disk into a file: SDL starts neither unless
// named, and neither is offered for sound.
bool plays_nowhere(const char* driver)
{
    return strcmp(driver, "dummy") == 0 || strcmp(driver, "disk") == 0;
}

// The drivers SDL tried as its audio started, in its order: those
// SDL_AUDIODRIVER names (a comma-separated list), else every one it has
// but dummy and disk; each until one started.  `started` is that one, whose
// device has failed since; null when none started, so SDL tried them all.
std::vector<std::string> drivers_tried(const sdl_library& sdl, const char* started)
{
    std::vector<std::string> tried;
    const char* named = sdl.GetHint(SDL_HINT_AUDIODRIVER);
    if (named && *named) {
        std::string list = named;
        for (size_t at = 0; at <= list.size();) {
            size_t end = list.find(',', at);
            if (end == std::string::npos)
                end = list.size();
            tried.push_back(list.substr(at, end - at));
            at = end + 1;
        }
    } else {
        int count = sdl.GetNumAudioDrivers();
        for (int index = 0; index < count; ++index) {
            const char* name = sdl.GetAudioDriver(index);
            if (name && !plays_nowhere(name))
                tried.push_back(name);
        }
    }
    for (size_t index = 0; started && index < tried.size(); ++index)
        if (strcasecmp(tried[index].c_str(), started) == 0) {
            tried.resize(index + 1);
            break;
        }
    return tried;
}

bool named_in(const std::vector<std::string>& drivers, const char* name)
{
    for (const std::string& each : drivers)
        if (strcasecmp(each.c_str(), name) == 0)
            return true;
    return false;
}

// The drivers this SDL has that may still play: none in `failed`, none
// whose library cannot be loaded, neither dummy nor disk; in SDL's order.
std::vector<std::string> untried_drivers(const sdl_library& sdl,
                                         const std::vector<std::string>& failed)
{
    std::vector<std::string> drivers;
    int count = sdl.GetNumAudioDrivers();
    for (int index = 0; index < count; ++index) {
        const char* name = sdl.GetAudioDriver(index);
        if (name && !plays_nowhere(name) && sdl.audio_driver_can_load(name) &&
            !named_in(failed, name))
            drivers.push_back(name);
    }
    return drivers;
}

// "SDL_AUDIODRIVER=a|b" for the drivers given; empty for none.
std::string choosing_driver(const std::vector<std::string>& drivers)
{
    std::string said;
    for (const std::string& driver : drivers)
        said += (said.empty() ? "SDL_AUDIODRIVER=" : "|") + driver;
    return said;
}

// Adds to `failed` those of `more` it does not name yet.
void remember_failed(std::vector<std::string>& failed, const std::vector<std::string>& more)
{
    for (const std::string& driver : more)
        if (!named_in(failed, driver.c_str()))
            failed.push_back(driver);
}

// What veldran says, in place of drivers to try, when none of them finds a
// device that plays.
const char no_sound_device[] = "no sound device found: playing silently; --audio none hides this";

std::string installing_sdl()
{
    return std::string("installing ") + sdl_package;
}

// The running driver's name, for messages ("SDL's audio driver 'alsa'").
std::string current_driver(const sdl_library& sdl)
{
    const char* name = sdl.GetCurrentAudioDriver();
    return name ? name : "?";
}

setup_result device_names(const sdl_library& sdl, std::vector<std::string>& names)
{
    int count = sdl.GetNumAudioDevices(0);
    if (count < 0)
        return failed("SDL's audio driver '" + current_driver(sdl) +
                      "' cannot list its devices; it plays on its default one");
    for (int index = 0; index < count; ++index)
        if (const char* name = sdl.GetAudioDeviceName(index, 0))
            names.push_back(name);
    return succeeded();
}

}  // namespace

setup_result list_audio_device_names(const sdl_library& sdl, std::vector<std::string>& names)
{
    quiet_standard_error quiet;
    setup_result started = start_sdl_audio(sdl);
    if (!started.ok) {
        started.problem +=
            what_to_try({choosing_driver(untried_drivers(sdl, drivers_tried(sdl, nullptr)))});
        return started;
    }
    setup_result listed = device_names(sdl, names);
    if (listed.ok && names.empty())
        listed = failed("SDL's audio driver '" + current_driver(sdl) + "' finds no output device" +
                        what_to_try({choosing_driver(untried_drivers(
                            sdl, drivers_tried(sdl, sdl.GetCurrentAudioDriver())))}));
    sdl.QuitSubSystem(SDL_INIT_AUDIO);
    return listed;
}

setup_result live_audio_device_names(std::vector<std::string>& names)
{
    sdl_library sdl;
    setup_result loaded;
    {
        quiet_standard_error quiet;
        loaded = load_sdl(sdl);
    }
    if (!loaded.ok)
        return failed(loaded.problem + what_to_try({installing_sdl()}));
    return list_audio_device_names(sdl, names);
}

// The drivers SDL tried and failed with, `started` the one it started
// (null: none), remembered with those that failed before in this run; the
// others that may play, for a message.
std::string live_audio::other_drivers(const char* started)
{
    remember_failed(failed_drivers_, drivers_tried(sdl_, started));
    return choosing_driver(untried_drivers(sdl_, failed_drivers_));
}

// While SDL's audio still runs (when it started at all), so that it can
// name its devices and its driver.
std::string live_audio::what_to_try_for_sound(bool sdl_started)
{
    quiet_standard_error quiet;  // ALSA again, listing its devices
    const std::string hide = "--audio none to hide this";
    if (!sdl_loaded_)
        return what_to_try({installing_sdl(), hide});
    if (!sdl_started)
        return what_to_try({other_drivers(nullptr), hide});
    const char* driver = sdl_.GetCurrentAudioDriver();
    std::vector<std::string> names;
    if (!device_name_.empty() && device_names(sdl_, names).ok) {
        bool known = false;
        for (const std::string& name : names)
            known = known || name == device_name_;
        if (!known && names.empty())
            return "; SDL's audio driver '" + current_driver(sdl_) + "' finds no device" +
                   what_to_try({other_drivers(driver), hide});
        if (!known) {
            std::string choices = "--audio-device ";
            for (const std::string& name : names)
                choices += (&name == &names.front() ? "'" : "|'") + name + "'";
            return what_to_try({choices, hide});
        }
    }
    return what_to_try({"--audio-device list", other_drivers(driver), hide});
}

void live_audio::count_late_block(uint64_t now, uint64_t blocks, size_t frames)
{
    uint64_t block_ns = static_cast<uint64_t>(frames) * 1000000000u / device_rate_;
    // Each callback is due a block after the one before, but never more
    // than a block after it came: a device may ask ahead, and may run at a
    // clock of its own.  A block later than due is one the device waited
    // for with nothing left to play.
    if (timing_restarts_) {
        timing_restarts_ = false;
        due_ns_ = now;
        return;
    }
    due_ns_ = blocks == 0 ? now : due_ns_ + block_ns;
    if (due_ns_ > now + block_ns)
        due_ns_ = now + block_ns;
    if (blocks < warm_up_blocks || now <= due_ns_ + block_ns)
        return;
    due_ns_ = now;
    if (late_blocks_ == 0 || now - first_late_ns_ > late_blocks_within_ns) {
        late_blocks_ = 0;
        first_late_ns_ = now;
    }
    if (++late_blocks_ >= late_blocks_to_grow)
        fell_behind_.store(true, std::memory_order_release);
}

void live_audio::fill_block(void* self, Uint8* stream, int length)
{
    static_cast<live_audio*>(self)->render_block(reinterpret_cast<int16_t*>(stream),
                                                 static_cast<size_t>(length) / sizeof(int16_t));
}

// The audio thread's.
void live_audio::render_block(int16_t* out, size_t frames)
{
    uint64_t now = clock_.now_ns();
    count_late_block(now, blocks_done_.load(std::memory_order_relaxed), frames);
    writes_for_block<decltype(pending_)> writes(pending_, renderer_, device_rate_, now, frames);
    renderer_.render(out, frames, writes);
    uint64_t quiet = quiet_frames_.load(std::memory_order_relaxed);
    quiet_frames_.store(renderer_.quiet() ? quiet + frames : 0, std::memory_order_release);
    blocks_done_.fetch_add(1, std::memory_order_release);
    if (audio_block_observer watch = observer_.load(std::memory_order_acquire))
        watch(out, frames, clock_.now_ns());
}

setup_result live_audio::start_sdl_audio()
{
    if (!sdl_loaded_) {
        setup_result loaded = load_sdl(sdl_);
        if (!loaded.ok)
            return loaded;
        sdl_loaded_ = true;
    }
    return ::start_sdl_audio(sdl_);
}

// Opens the device for `rate` (or, when `exact_rate` is false, the rate it
// prefers if SDL cannot give that one) and a block of `buffer_frames`, and
// starts it; the renderer is the caller's to start.
setup_result live_audio::open_device(uint32_t rate, uint32_t buffer_frames, bool exact_rate)
{
    quiet_standard_error quiet;
    const char* name = device_name_.empty() ? nullptr : device_name_.c_str();
    SDL_AudioSpec wanted = {};
    wanted.freq = static_cast<int>(rate);
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = static_cast<Uint16>(
        buffer_frames > largest_buffer_frames ? largest_buffer_frames : buffer_frames);
    wanted.callback = fill_block;
    wanted.userdata = this;
    SDL_AudioSpec given = {};
    // Rendering at the device's own rate keeps SDL's resampler out of the
    // way; anything else SDL converts.
    device_ = sdl_.OpenAudioDevice(name, 0, &wanted, &given,
                                   exact_rate ? 0 : SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ && (given.freq < static_cast<int>(lowest_output_rate) ||
                    given.freq > static_cast<int>(highest_output_rate))) {
        sdl_.CloseAudioDevice(device_);
        device_ = sdl_.OpenAudioDevice(name, 0, &wanted, &given, 0);
    }
    if (!device_) {
        return failed(with_sdl_detail(sdl_, name ? "cannot open audio device '" + device_name_ + "'"
                                                 : "no audio device"));
    }
    device_rate_ = static_cast<uint32_t>(given.freq);
    device_frames_ = given.samples;
    blocks_done_.store(0, std::memory_order_relaxed);
    quiet_frames_.store(0, std::memory_order_relaxed);
    late_blocks_ = 0;
    fell_behind_.store(false, std::memory_order_relaxed);
    return succeeded();
}

// Any device the running driver lists (its default failed) opens: the one
// that does is the stream's.
bool live_audio::open_a_listed_device(uint32_t rate, uint32_t buffer_frames)
{
    std::vector<std::string> names;
    if (device_names(sdl_, names).ok)
        for (const std::string& name : names) {
            device_name_ = name;
            if (open_device(rate, buffer_frames, false).ok)
                return true;
        }
    device_name_.clear();
    return false;
}

// SDL's choice of driver cannot play on its default device.  Its other
// devices are tried, then every other driver that may play, each with its
// default device and then those it lists, so that advice never names a
// driver that fails: each that fails is remembered for the rest of the
// run.  SDL tries the drivers in this order as it starts, and those before
// the one it started have failed already, so no driver starts here that
// SDL would not have started on another machine (a sound server that
// starts on demand does so for SDL as well).  With SDL_AUDIODRIVER unset,
// the first that plays is the stream's (true); with it set, the user's
// choice stands: what plays goes to `playable`, for the message, and is
// closed again.
bool live_audio::play_elsewhere(uint32_t rate, uint32_t buffer_frames, bool sdl_started,
                                std::vector<std::string>& playable)
{
    quiet_standard_error quiet;
    const char* started = sdl_started ? sdl_.GetCurrentAudioDriver() : nullptr;
    remember_failed(failed_drivers_, drivers_tried(sdl_, started));
    if (sdl_started) {
        if (open_a_listed_device(rate, buffer_frames))
            return true;
        sdl_.QuitSubSystem(SDL_INIT_AUDIO);
    }
    const char* named = sdl_.GetHint(SDL_HINT_AUDIODRIVER);
    std::string users_choice = named ? named : "";
    bool plays = false;
    for (const std::string& driver : untried_drivers(sdl_, failed_drivers_)) {
        // Above SDL_AUDIODRIVER, which would otherwise win.
        sdl_.SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver.c_str(), SDL_HINT_OVERRIDE);
        bool driver_started = sdl_.InitSubSystem(SDL_INIT_AUDIO) == 0;
        plays = driver_started && (open_device(rate, buffer_frames, false).ok ||
                                   open_a_listed_device(rate, buffer_frames));
        if (plays && users_choice.empty())
            break;
        if (plays) {
            sdl_.CloseAudioDevice(device_);
            device_ = 0;
            device_name_.clear();
            playable.push_back(driver);
        } else {
            failed_drivers_.push_back(driver);
        }
        plays = false;
        if (driver_started)
            sdl_.QuitSubSystem(SDL_INIT_AUDIO);
    }
    sdl_.SetHintWithPriority(SDL_HINT_AUDIODRIVER,
                             users_choice.empty() ? nullptr : users_choice.c_str(),
                             SDL_HINT_OVERRIDE);
    return plays;
}

// The device fell behind: the same stream goes on through a device with
// twice the block.
void live_audio::grow_block()
{
    uint32_t frames = device_frames_ * 2;
    {
        quiet_standard_error quiet;
        sdl_.CloseAudioDevice(device_);
    }
    device_ = 0;
    setup_result opened = open_device(device_rate_, frames, true);
    if (!opened.ok) {
        notices_.post(
            "the audio device fell behind and could not be opened again; playing silently: " +
            opened.problem + what_to_try_for_sound(true));
        sdl_.QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    if (!told_of_growing_)
        notices_.post("the audio device fell behind; its buffer is now " +
                      std::to_string(device_frames_) + " frames (--buffer sets it)");
    told_of_growing_ = true;
    sdl_.PauseAudioDevice(device_, 0);
}

void live_audio::drop_waiting_writes()
{
    port_write dropped;
    while (pending_.pop(dropped)) {
    }
    expecting_ = false;
}

void live_audio::expect()
{
    if (!device_)
        expecting_ = true;
}

setup_result live_audio::open(uint32_t rate, uint32_t buffer_frames, const std::string& device_name)
{
    if (device_)
        return succeeded();
    setup_result started;
    {
        quiet_standard_error quiet;
        started = start_sdl_audio();
    }
    device_name_ = device_name;
    setup_result opened = started.ok ? open_device(rate, buffer_frames, false) : started;
    if (!opened.ok && device_name.empty() && sdl_loaded_) {
        std::vector<std::string> playable;
        if (play_elsewhere(rate, buffer_frames, started.ok, playable)) {
            opened = succeeded();
        } else {
            drop_waiting_writes();
            if (playable.empty())
                return failed(no_sound_device);
            return failed("playing silently: " + opened.problem +
                          what_to_try({choosing_driver(playable), "--audio none to hide this"}));
        }
    }
    if (!opened.ok) {
        opened.problem = "playing silently: " + opened.problem + what_to_try_for_sound(started.ok);
        if (started.ok)
            sdl_.QuitSubSystem(SDL_INIT_AUDIO);
        drop_waiting_writes();
        return opened;
    }
    expecting_ = false;
    renderer_.start(device_rate_, write_timing::frame);
    told_of_overflow_ = false;
    device_stalled_ = false;
    told_of_growing_ = false;
    sdl_.PauseAudioDevice(device_, 0);
    return succeeded();
}

void live_audio::keep_up()
{
    if (!device_ || asleep_)
        return;
    if (device_frames_ < largest_grown_block && fell_behind_.load(std::memory_order_acquire))
        grow_block();
    if (device_)
        sleep_if_quiet();
}

// Only the main thread queues writes, so a queue found empty here stays
// empty, and a stream found silent stays silent, until the main thread
// writes again: then it wakes the stream first.
void live_audio::sleep_if_quiet()
{
    if (quiet_frames_.load(std::memory_order_acquire) <
            device_rate_ / quiet_frames_per_sleep_divisor ||
        !pending_.empty())
        return;
    // Waits for a callback under way to end; SDL's thread then waits here
    // before its next one.
    sdl_.LockAudioDevice(device_);
    timing_restarts_ = true;
    asleep_ = true;
}

void live_audio::wake()
{
    asleep_ = false;
    sdl_.UnlockAudioDevice(device_);
}

void live_audio::queue_write(const port_write& write)
{
    if (!device_ && !expecting_)
        return;
    // Full only when writes come faster than any keyboard makes them; the
    // audio thread empties the queue every block, so wait for it, but not
    // again and again for a device that has stopped.
    for (int naps = 0; !pending_.push(write); ++naps) {
        if (device_stalled_ || naps == naps_before_giving_up) {
            if (!told_of_overflow_)
                notices_.post("the audio device is not taking sound; some notes are skipped");
            told_of_overflow_ = true;
            device_stalled_ = true;
            return;
        }
        std::this_thread::sleep_for(nap_while_full);
    }
    device_stalled_ = false;
    if (asleep_)
        wake();
}

void live_audio::close()
{
    if (!device_) {
        drop_waiting_writes();
        return;
    }
    // SDL's thread must be free to end before the device can close.
    if (asleep_)
        wake();
    // Two more blocks after the queue empties carry the last writes out.
    auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (!pending_.empty() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    uint64_t target = blocks_done_.load(std::memory_order_acquire) + 2;
    while (blocks_done_.load(std::memory_order_acquire) < target &&
           std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    quiet_standard_error quiet;
    sdl_.CloseAudioDevice(device_);
    device_ = 0;
    sdl_.QuitSubSystem(SDL_INIT_AUDIO);
    sdl_.Quit();
    port_write dropped;
    while (pending_.pop(dropped)) {
    }
}
