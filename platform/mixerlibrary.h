#pragma once
// SDL2_mixer, with SDL2 beneath it, loaded at run time rather than linked:
// the mixer brings FluidSynth and the audio back-ends (some forty shared
// libraries) with it, which would otherwise all be loaded before main().
// The installed SDL headers give the types; the functions are called through
// the table below, resolved in one place.

#include <SDL.h>
#include <SDL_mixer.h>

namespace platform {

// The functions the sound players use, by their library names.
#define HM_MIXER_FUNCTIONS(F)                                                                                    \
    F(SDL_SetHint) F(SDL_InitSubSystem) F(SDL_QuitSubSystem) F(SDL_GetError) F(SDL_RWFromConstMem)             \
    F(SDL_TLSCleanup) F(Mix_Init) F(Mix_OpenAudio) F(Mix_AllocateChannels)        \
    F(Mix_LoadWAV_RW) F(Mix_FreeChunk) F(Mix_PlayChannel) F(Mix_Playing) F(Mix_Paused) F(Mix_Pause)            \
    F(Mix_Resume) F(Mix_HaltChannel) F(Mix_LoadMUSType_RW) F(Mix_FreeMusic) F(Mix_PlayMusic)                   \
    F(Mix_PlayingMusic) F(Mix_PausedMusic) F(Mix_PauseMusic) F(Mix_ResumeMusic) F(Mix_HaltMusic)

struct MixerLibrary {
#define HM_MIXER_MEMBER(name) decltype(&::name) name = nullptr;
    HM_MIXER_FUNCTIONS(HM_MIXER_MEMBER)
#undef HM_MIXER_MEMBER
    // OpenMP's, when the synthesizer beneath the mixer uses it; else null.
    void (*omp_set_num_threads)(int) = nullptr;
};

// Loads the library on the first call, on any thread. Throws EMediaError
// when it cannot be loaded or lacks a function: then there is no sound device.
const MixerLibrary& mixer();

} // namespace platform
