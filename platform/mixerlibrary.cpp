#include "platform/mixerlibrary.h"

#include "platform/exceptions.h"

#include <QString>

#include <dlfcn.h>

namespace platform {

namespace {

const char* const soname = "libSDL2_mixer-2.0.so.0";

QString loadError()
{
    const char* reason = dlerror();
    return QString::fromLocal8Bit(reason ? reason : soname);
}

// The library's own functions and those of the libraries it loaded (SDL2,
// the synthesizer's OpenMP) are looked up through its handle.
MixerLibrary load()
{
    void* handle = dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
    if (!handle)
        throw EMediaError(loadError());
    MixerLibrary library;
#define HM_MIXER_RESOLVE(name)                                                                                   \
    library.name = reinterpret_cast<decltype(library.name)>(dlsym(handle, #name));                              \
    if (!library.name)                                                                                           \
        throw EMediaError(loadError());
    HM_MIXER_FUNCTIONS(HM_MIXER_RESOLVE)
#undef HM_MIXER_RESOLVE
    library.omp_set_num_threads = reinterpret_cast<void (*)(int)>(dlsym(handle, "omp_set_num_threads"));
    return library; // the library stays loaded until the program ends
}

} // namespace

const MixerLibrary& mixer()
{
    // Loaded once, by whichever thread comes first; a load that failed is
    // tried again by the next call.
    static const MixerLibrary library = load();
    return library;
}

} // namespace platform
