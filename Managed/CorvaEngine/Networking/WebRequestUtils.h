#pragma once

// How the URLs that scripts give become request URLs, and how the web stack
// resolves a redirect's "Location" (it calls RedirectTo by name).

#include "Platform/ManagedRuntime/Object.h"

namespace Nakri
{
class ImageBuilder;
}
namespace System
{
class String;
}

namespace CorvaEngineInternal
{
class WebRequestUtils : public System::Object
{
    NAKRI_CLASS(WebRequestUtils, System::Object)

public:
    // What relative request URLs are resolved against.
    static constexpr const char* kLocalBaseUrl = "http://localhost/";
    static constexpr const char* kBlobPrefix = "blob:";

    // The absolute URL of a redirect target. An empty redirect raises
    // IndexOutOfRangeException; a relative one against a base that is not
    // absolute raises UriFormatException.
    static System::String* RedirectTo(System::String* baseUrl, System::String* redirectUrl);
    // The absolute URL a request goes to; FormatException for a target that
    // is neither absolute nor resolvable against the local URL.
    static System::String* ResolveRequestUrl(System::String* targetUrl, System::String* localUrl);

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace CorvaEngineInternal
