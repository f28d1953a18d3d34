// SDL2, loaded when veldran first opens an audio device rather than when it
// starts: the library and the dozens it brings along (X11, Wayland,
// PulseAudio, D-Bus, ...) take longer to load than veldran takes to show its
// first screen, and a run with --audio none needs none of them.
#ifndef VELDRAN_PLATFORM_LINUX_AUDIO_SDL_LIBRARY_H
#define VELDRAN_PLATFORM_LINUX_AUDIO_SDL_LIBRARY_H

#include <SDL.h>

#include "platform/linux/base/errors.h"

// The functions veldran calls, by the names SDL gives them.
struct sdl_library {
    decltype(&SDL_SetHint) SetHint;
    decltype(&SDL_InitSubSystem) InitSubSystem;
    decltype(&SDL_QuitSubSystem) QuitSubSystem;
    decltype(&SDL_Quit) Quit;
    decltype(&SDL_GetError) GetError;
    decltype(&SDL_OpenAudioDevice) OpenAudioDevice;
    decltype(&SDL_CloseAudioDevice) CloseAudioDevice;
    decltype(&SDL_PauseAudioDevice) PauseAudioDevice;
    decltype(&SDL_LockAudioDevice) LockAudioDevice;
    decltype(&SDL_UnlockAudioDevice) UnlockAudioDevice;
    decltype(&SDL_GetNumAudioDevices) GetNumAudioDevices;
    decltype(&SDL_GetAudioDeviceName) GetAudioDeviceName;
    decltype(&SDL_GetCurrentAudioDriver) GetCurrentAudioDriver;
    decltype(&SDL_GetNumAudioDrivers) GetNumAudioDrivers;
    decltype(&SDL_GetAudioDriver) GetAudioDriver;
};

// The Debian package that holds the library, for a message when it cannot
// be loaded.
const char sdl_package[] = "libsdl2-2.0-0";

// Loads SDL2 (a second load finds the first) and fills `sdl` with its
// functions.  Main thread.
setup_result load_sdl(sdl_library& sdl);

#endif
