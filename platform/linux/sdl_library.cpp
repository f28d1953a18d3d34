#include "platform/linux/sdl_library.h"

#include <dlfcn.h>

namespace {

// SDL2's run-time name, as libsdl2-dev's link name points to it.
const char* const sdl_file = "libSDL2-2.0.so.0";

sdl_library sdl;
bool loaded = false;

template <typename function>
bool find(void* handle, const char* name, function& where, std::string& why)
{
    where = reinterpret_cast<function>(dlsym(handle, name));
    if (!where)
        why = std::string("SDL2 (") + sdl_file + ") has no " + name;
    return where != nullptr;
}

}  // namespace

const sdl_library* load_sdl(std::string& why)
{
    if (loaded)
        return &sdl;
    void* handle = dlopen(sdl_file, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* detail = dlerror();
        why = std::string("cannot load SDL2 (") + (detail ? detail : sdl_file) + ")";
        return nullptr;
    }
    loaded = find(handle, "SDL_SetHint", sdl.SetHint, why) &&
             find(handle, "SDL_InitSubSystem", sdl.InitSubSystem, why) &&
             find(handle, "SDL_QuitSubSystem", sdl.QuitSubSystem, why) &&
             find(handle, "SDL_Quit", sdl.Quit, why) && find(handle, "SDL_GetError", sdl.GetError, why) &&
             find(handle, "SDL_OpenAudioDevice", sdl.OpenAudioDevice, why) &&
             find(handle, "SDL_CloseAudioDevice", sdl.CloseAudioDevice, why) &&
             find(handle, "SDL_PauseAudioDevice", sdl.PauseAudioDevice, why) &&
             find(handle, "SDL_GetNumAudioDevices", sdl.GetNumAudioDevices, why) &&
             find(handle, "SDL_GetAudioDeviceName", sdl.GetAudioDeviceName, why) &&
             find(handle, "SDL_GetCurrentAudioDriver", sdl.GetCurrentAudioDriver, why);
    if (!loaded) {
        dlclose(handle);
        return nullptr;
    }
    return &sdl;
}
