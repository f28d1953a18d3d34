// SDL2, loaded when veldran first opens an audio device rather than when it
// starts: the library and the dozens it brings along (X11, Wayland,
// PulseAudio, D-Bus, ...) take longer to load than veldran takes to show its
// first screen, and a run with --audio none needs none of them.
#ifndef VELDRAN_PLATFORM_LINUX_AUDIO_SDL_LIBRARY_H
#define VELDRAN_PLATFORM_LINUX_AUDIO_SDL_LIBRARY_H

#include <SDL.h>

#include "platform/linux/base/errors.h"

// The functions veldran calls, by the names SDL gives them, and one of
// veldran's own about SDL's drivers.
struct sdl_library {
    decltype(&SDL_SetHint) SetHint;
    decltype(&SDL_SetHintWithPriority) SetHintWithPriority;
    decltype(&SDL_GetHint) GetHint;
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
    // Whether the audio driver of this name (one of GetAudioDriver's) finds
    // what it loads when it starts; true for a driver veldran does not know.
    bool (*audio_driver_can_load)(const char* driver);
};

// The Debian package that holds the library, for a message when it cannot
// be loaded.
const char sdl_package[] = "libsdl2-2.0-0";

// Loads SDL2 (a second load finds the first) and fills `sdl` with its
// functions.  Main thread.
setup_result load_sdl(sdl_library& sdl);

// sdl_library's audio_driver_can_load as veldran answers it: the library
// the driver loads on Linux can be loaded now (and is let go at once), or
// for OSS's dsp, /dev/dsp is there.  Loading a library runs only its
// constructors; starting the driver to see (SDL_AudioInit) would connect to
// a sound server, which may start one, and would stop SDL's audio already
// running.
bool audio_driver_can_load(const char* driver);

// The library file that driver loads (such as "libasound.so.2" for alsa);
// null for one that loads none (dsp, dummy, disk) or that veldran does not
// know.
const char* audio_driver_library(const char* driver);

#endif
