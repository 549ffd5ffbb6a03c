#pragma once

#include "Managed/CorvaEngine/Networking/WebRequestUtils.h"
#include "Platform/ManagedRuntime/ClassLibrary/Guid.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ClassLibrary/Uri.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>

// Outside text through the URL resolution of web requests and the GUID
// parser. The first byte picks the use: a "Location" against one of the
// fixed bases (RedirectTo), a request target against one of the fixed local
// URLs (ResolveRequestUrl), or a message ID (Guid.Parse); the rest is the
// text, as UTF-8. A URL that comes back parses again as an absolute URI to
// the same text; a failure is one of the exceptions these calls document,
// never another. The managed runtime must be running.
inline void ExerciseUriResolution(const uint8_t* data, size_t size)
{
    auto check = [](bool holds)
    {
        if (!holds)
            std::abort();
    };
    if (size == 0)
        return;
    static const char* const kBases[] = {"http://h.test/a/b?c#d", "https://user:pw@h.test:8443/", "file:///tmp/x/y",
                                         "http://127.0.0.1:80/a/../b/", "not absolute"};
    const uint8_t mode = data[0] % 3;
    const char* base = kBases[(data[0] / 3) % std::size(kBases)];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    System::String* input = System::String::New(text.data(), text.size());

    if (mode == 2)
    {
        System::Guid parsed;
        System::Exception* raised = Nakri::RunGuarded([&] { parsed = System::Guid::Parse(input); });
        if (raised != nullptr)
        {
            check(raised->GetClass() == &System::FormatException::s_Class);
            return;
        }
        check(System::Guid::Parse(parsed.ToString()) == parsed);
        return;
    }

    System::String* result = nullptr;
    System::Exception* raised = Nakri::RunGuarded(
        [&]
        {
            result = mode == 0
                         ? CorvaEngineInternal::WebRequestUtils::RedirectTo(System::String::New(base), input)
                         : CorvaEngineInternal::WebRequestUtils::ResolveRequestUrl(input, System::String::New(base));
        });
    if (raised != nullptr)
    {
        const Nakri::ClassInfo* klass = raised->GetClass();
        check(klass == &System::UriFormatException::s_Class || klass == &System::FormatException::s_Class ||
              klass == &System::IndexOutOfRangeException::s_Class ||
              klass == &System::InvalidOperationException::s_Class);
        return;
    }
    check(result != nullptr);
    // A blob target passes unchanged; every other result is absolute.
    if (mode == 1 && text.rfind(CorvaEngineInternal::WebRequestUtils::kBlobPrefix, 0) == 0)
        return;
    System::Uri* again = nullptr;
    System::Exception* reparsed =
        Nakri::RunGuarded([&] { again = System::Uri::New(result, System::UriKind::Absolute); });
    check(reparsed == nullptr);
    check(System::String::ToUtf8(again->GetAbsoluteUri()) == System::String::ToUtf8(result));
}
