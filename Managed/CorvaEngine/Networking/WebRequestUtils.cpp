/*
 * Turns the URL texts that scripts and redirects supply into absolute URLs. A request URL is first
 * completed from the local URL's scheme and host, then parsed as absolute, and as a last resort
 * combined with the local URL as a relative path. A redirect is resolved against the URL it came
 * from.
 */
#include "Managed/CorvaEngine/Networking/WebRequestUtils.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/Regex.h"
#include "Platform/ManagedRuntime/ClassLibrary/StaticInitializer.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringMembers.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ClassLibrary/Uri.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

namespace CorvaEngineInternal
{
constinit Nakri::ClassInfo WebRequestUtils::s_Class{
    Nakri::DescribeClass<WebRequestUtils>("CorvaEngineInternal", "WebRequestUtils")};

namespace
{
using Nakri::StringMembers;
using System::String;
using System::Uri;
using System::UriKind;

// A host name or address with an optional port and the rest of a URL, as
// scripts write "example.com/x" or "127.0.0.1:8080": one dotted name of
// letters, digits and hyphens, or localhost.
constexpr char kBareHostPattern[] =
    "^(localhost|[0-9]{1,3}(\\.[0-9]{1,3}){3}|([A-Za-z0-9-]+\\.)+[A-Za-z]{2,})(:[0-9]+)?([/?#].*)?$";

// Null until InitializeStatics has run, so s_Statics.Ensure() must come before the first match.
System::Text::RegularExpressions::Regex* s_BareHost = nullptr;

void InitializeStatics()
{
    s_BareHost = System::Text::RegularExpressions::Regex::New(String::New(kBareHostPattern));
}

Nakri::StaticInitializer s_Statics{&InitializeStatics};

bool StartsWith(const String* text, const char* prefix)
{
    return StringMembers::StartsWith(text, String::New(prefix));
}
} // namespace

String* WebRequestUtils::RedirectTo(String* baseUrl, String* redirectUrl)
{
    if (redirectUrl == nullptr)
        Nakri::RaiseNullReferenceException();
    const UriKind kind =
        StringMembers::get_Chars(redirectUrl, 0) == u'/' ? UriKind::Relative : UriKind::RelativeOrAbsolute;
    const Uri* redirect = Uri::New(redirectUrl, kind);
    if (redirect->IsAbsoluteUri())
        return redirect->GetAbsoluteUri();
    const Uri* base = Uri::New(baseUrl, UriKind::Absolute);
    return Uri::Combine(base, redirect)->GetAbsoluteUri();
}

String* WebRequestUtils::ResolveRequestUrl(String* targetUrl, String* localUrl)
{
    s_Statics.Ensure();
    if (targetUrl == nullptr)
        Nakri::RaiseArgumentNullException("targetUrl");
    if (StartsWith(targetUrl, kBlobPrefix))
        return targetUrl;
    const Uri* local = Uri::New(localUrl, UriKind::RelativeOrAbsolute);
    String* target = targetUrl;
    if (local->IsAbsoluteUri())
    {
        if (StartsWith(target, "//"))
            target = StringMembers::Concat(local->GetScheme(), String::New(":"), target);
        if (StartsWith(target, "/"))
            target = StringMembers::Concat(local->GetScheme(), String::New("://"), local->GetHost(), target);
        // Without a scheme, the "example.com" in "example.com:8080/x" could be read as the scheme,
        // so one is put in front before parsing.
        if (s_BareHost->IsMatch(target))
            target = StringMembers::Concat(local->GetScheme(), String::New("://"), target);
    }
    const Uri* uri = nullptr;
    System::Exception* first = Nakri::RunGuarded([&] { uri = Uri::New(target, UriKind::Absolute); });
    if (first != nullptr)
    {
        if (!first->GetClass()->IsSubclassOf(&System::FormatException::s_Class))
            Nakri::Raise(first);
        System::Exception* second = Nakri::RunGuarded(
            [&] { uri = Uri::Combine(Uri::New(localUrl, UriKind::Absolute), Uri::New(target, UriKind::Relative)); });
        if (second != nullptr)
            Nakri::Raise(first);
    }
    // The escapes a script wrote reach the server as they are: the absolute
    // text keeps every well-formed escape, where the display form would
    // decode "%20" and the like.
    return uri->GetAbsoluteUri();
}

void WebRequestUtils::Register(Nakri::ImageBuilder& image)
{
    image.Class<WebRequestUtils>()
        .TypeAttributes(Nakri::kTypeAbstract | Nakri::kTypeSealed)
        .Method<&WebRequestUtils::RedirectTo>("RedirectTo")
        .Method<&WebRequestUtils::ResolveRequestUrl>("ResolveRequestUrl");
}
} // namespace CorvaEngineInternal
