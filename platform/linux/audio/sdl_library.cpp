#include "platform/linux/audio/sdl_library.h"

#include <dlfcn.h>
#include <strings.h>
#include <unistd.h>

namespace {

// SDL2's run-time name, as libsdl2-dev's link name points to it.
const char* const sdl_file = "libSDL2-2.0.so.0";

// What each of SDL2's Linux audio drivers loads as it starts: the names
// SDL 2.26 opens in Debian's build (libSDL2-2.0.so.0 holds them; `strings`
// shows them) and in SDL's own defaults for the drivers Debian leaves out.
// dsp opens a device node instead; dummy and disk need nothing.
struct driver_needs {
    const char* driver;
    const char* library;  // null: the device node
    const char* node;
};
const driver_needs driver_needs_table[] = {
    {"pulseaudio", "libpulse.so.0", nullptr},
    {"alsa", "libasound.so.2", nullptr},
    {"sndio", "libsndio.so.7", nullptr},
    {"pipewire", "libpipewire-0.3.so.0", nullptr},
    {"jack", "libjack.so.0", nullptr},
    {"nas", "libaudio.so.2", nullptr},
    {"dsp", nullptr, "/dev/dsp"},
};

template <typename function>
bool find(void* handle, const char* name, function& where, setup_result& result)
{
    where = reinterpret_cast<function>(dlsym(handle, name));
    if (!where)
        result = failed(std::string("SDL2 (") + sdl_file + ") has no " + name);
    return where != nullptr;
}

}  // namespace

setup_result load_sdl(sdl_library& sdl)
{
    void* handle = dlopen(sdl_file, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* detail = dlerror();
        return failed(std::string("cannot load SDL2 (") + (detail ? detail : sdl_file) + ")");
    }
    setup_result result;
    bool loaded = find(handle, "SDL_SetHint", sdl.SetHint, result) &&
                  find(handle, "SDL_SetHintWithPriority", sdl.SetHintWithPriority, result) &&
                  find(handle, "SDL_GetHint", sdl.GetHint, result) &&
                  find(handle, "SDL_InitSubSystem", sdl.InitSubSystem, result) &&
                  find(handle, "SDL_QuitSubSystem", sdl.QuitSubSystem, result) &&
                  find(handle, "SDL_Quit", sdl.Quit, result) &&
                  find(handle, "SDL_GetError", sdl.GetError, result) &&
                  find(handle, "SDL_OpenAudioDevice", sdl.OpenAudioDevice, result) &&
                  find(handle, "SDL_CloseAudioDevice", sdl.CloseAudioDevice, result) &&
                  find(handle, "SDL_PauseAudioDevice", sdl.PauseAudioDevice, result) &&
                  find(handle, "SDL_LockAudioDevice", sdl.LockAudioDevice, result) &&
                  find(handle, "SDL_UnlockAudioDevice", sdl.UnlockAudioDevice, result) &&
                  find(handle, "SDL_GetNumAudioDevices", sdl.GetNumAudioDevices, result) &&
                  find(handle, "SDL_GetAudioDeviceName", sdl.GetAudioDeviceName, result) &&
                  find(handle, "SDL_GetCurrentAudioDriver", sdl.GetCurrentAudioDriver, result) &&
                  find(handle, "SDL_GetNumAudioDrivers", sdl.GetNumAudioDrivers, result) &&
                  find(handle, "SDL_GetAudioDriver", sdl.GetAudioDriver, result);
    if (!loaded)
        dlclose(handle);
    sdl.audio_driver_can_load = audio_driver_can_load;
    return result;
}

namespace {

const driver_needs* needs_of(const char* driver)
{
    for (const driver_needs& needs : driver_needs_table)
        if (strcasecmp(driver, needs.driver) == 0)
            return &needs;
    return nullptr;
}

}  // namespace

const char* audio_driver_library(const char* driver)
{
    const driver_needs* needs = needs_of(driver);
    return needs ? needs->library : nullptr;
}

bool audio_driver_can_load(const char* driver)
{
    const driver_needs* needs = needs_of(driver);
    if (!needs)
        return true;
    if (!needs->library)
        return access(needs->node, F_OK) == 0;
    void* handle = dlopen(needs->library, RTLD_LAZY | RTLD_LOCAL);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}
