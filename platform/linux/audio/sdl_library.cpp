#include "platform/linux/audio/sdl_library.h"

#include <dlfcn.h>

namespace {

// SDL2's run-time name, as libsdl2-dev's link name points to it.
const char* const sdl_file = "libSDL2-2.0.so.0";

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
                  find(handle, "SDL_InitSubSystem", sdl.InitSubSystem, result) &&
                  find(handle, "SDL_QuitSubSystem", sdl.QuitSubSystem, result) &&
                  find(handle, "SDL_Quit", sdl.Quit, result) && find(handle, "SDL_GetError", sdl.GetError, result) &&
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
    return result;
}
