/*
 * Opens the FFmpeg libraries at run time and fills a table of function pointers from them. Shared
 * hands its names to a Once, whose Get runs Load a single time and keeps either the table or the
 * error text. Load opens all five libraries before it looks up any function, and gives up at the
 * first failure. The handles belong to the table, so its function pointers are valid only while it
 * exists.
 */
#include "Platform/Media/MediaLibraries.h"

extern "C"
{
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/version.h>
#include <libswresample/version.h>
#include <libswscale/version.h>
}

#include <dlfcn.h>

#include <cstdio>

namespace media
{
namespace
{
std::string MediaLibrariesLoaderText()
{
    // dlerror gives the last failure and clears it, so it has to be read before another loader
    // call.
    const char* text = dlerror();
    return text != nullptr ? text : "no reason given";
}

void* MediaLibrariesOpen(const std::string& name, std::string& error)
{
    // Local: the engine reaches the libraries through the table only.
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        error = "the media library " + name + " could not be loaded: " + MediaLibrariesLoaderText();
    return handle;
}

template <typename Function>
bool MediaLibrariesBind(void* handle, const std::string& libraryName, const char* name, Function& function,
                        std::string& error)
{
    // Drops any older error, so that the text read below belongs to this lookup.
    dlerror();
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (function == nullptr)
    {
        error = "the media library " + libraryName + " has no function " + name + ": " + MediaLibrariesLoaderText();
        return false;
    }
    return true;
}
} // namespace

MediaLibraryNames MediaLibraryNames::Installed()
{
    MediaLibraryNames names;
    // The major version comes from the headers compiled against, because structure layouts and
    // signatures may differ between majors.
    names.avutil = "libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR);
    names.swresample = "libswresample.so." + std::to_string(LIBSWRESAMPLE_VERSION_MAJOR);
    names.swscale = "libswscale.so." + std::to_string(LIBSWSCALE_VERSION_MAJOR);
    names.avcodec = "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR);
    names.avformat = "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR);
    return names;
}

std::unique_ptr<MediaLibraries> MediaLibraries::Load(const MediaLibraryNames& names, std::string& error)
{
    // Owned from the start: on an early return the destructor closes whatever was opened so far.
    std::unique_ptr<MediaLibraries> libraries(new MediaLibraries());
    // Each library after the ones it needs.
    if ((libraries->m_AVUtil = MediaLibrariesOpen(names.avutil, error)) == nullptr ||
        (libraries->m_SWResample = MediaLibrariesOpen(names.swresample, error)) == nullptr ||
        (libraries->m_SWScale = MediaLibrariesOpen(names.swscale, error)) == nullptr ||
        (libraries->m_AVCodec = MediaLibrariesOpen(names.avcodec, error)) == nullptr ||
        (libraries->m_AVFormat = MediaLibrariesOpen(names.avformat, error)) == nullptr)
        return nullptr;
    // These locals are named after the first column of the function list, so one macro argument
    // picks both the handle and the file name. X(avutil, av_free) looks up "av_free" in avutil,
    // reports errors with names.avutil and stores into libraries->av_free.
    void* const avutil = libraries->m_AVUtil;
    void* const swresample = libraries->m_SWResample;
    void* const swscale = libraries->m_SWScale;
    void* const avcodec = libraries->m_AVCodec;
    void* const avformat = libraries->m_AVFormat;
#define CORVA_MEDIA_LIBRARY_BIND(library, name)                                                                        \
    if (!MediaLibrariesBind(library, names.library, #name, libraries->name, error))                                    \
        return nullptr;
    CORVA_MEDIA_LIBRARY_FUNCTIONS(CORVA_MEDIA_LIBRARY_BIND)
#undef CORVA_MEDIA_LIBRARY_BIND
    return libraries;
}

MediaLibraries::~MediaLibraries()
{
    // The reverse of the loading order, so a library goes before the ones it needs. Handles are
    // null where Load stopped early.
    for (void* handle : {m_AVFormat, m_AVCodec, m_SWScale, m_SWResample, m_AVUtil})
        if (handle != nullptr)
            dlclose(handle);
}

// Callers that arrive during the load wait in call_once and then see its finished result, so the
// reads below need no lock. The message to stderr is printed once, while error is filled for each
// caller that gets null; on success error is left untouched.
const MediaLibraries* MediaLibraries::Once::Get(std::string& error)
{
    std::call_once(m_Loaded,
                   [this]
                   {
                       m_Libraries = Load(m_Names, m_Error);
                       if (m_Libraries == nullptr)
                           std::fprintf(stderr, "Media: no clip can be read: %s\n", m_Error.c_str());
                   });
    if (m_Libraries == nullptr)
        error = m_Error;
    return m_Libraries.get();
}

const MediaLibraries* MediaLibraries::Shared(std::string& error)
{
    // Never destroyed: a clip may still be read on another thread while the
    // process exits.
    static Once* const s_Shared = new Once(MediaLibraryNames::Installed());
    return s_Shared->Get(error);
}
} // namespace media
