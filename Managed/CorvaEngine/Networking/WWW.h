#pragma once

// The older download class that scripts still use: a web request sent at
// once, whose result is offered as bytes, an error text and a done flag;
// a coroutine can yield it. And the URL escaping beside it.

#include "Managed/CorvaEngine/YieldInstructions.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassLibrary/Dictionary.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}
namespace System
{
class String;
namespace Text
{
class Encoding;
}
} // namespace System

namespace CorvaEngine
{
namespace Networking
{
class CorvaWebRequest;
}

class WWW : public CustomWaitObject
{
    NAKRI_CLASS(WWW, CustomWaitObject)

public:
    using Headers = System::Collections::Generic::Dictionary<System::String*, System::String*>;

    static constexpr const char* kFormContentType = "application/x-www-form-urlencoded";
    static constexpr const char* kFileUrlPrefix = "file://";
    // How long reading a file request's bytes may block the main thread.
    static constexpr double kFileWaitSeconds = 30.0;

    static WWW* New(System::String* url);
    static WWW* New(System::String* url, Nakri::Array<uint8_t>* postData);
    static WWW* New(System::String* url, Nakri::Array<uint8_t>* postData, Headers* headers);
    void Construct(System::String* url);
    void ConstructWithPost(System::String* url, Nakri::Array<uint8_t>* postData);
    void ConstructWithHeaders(System::String* url, Nakri::Array<uint8_t>* postData, Headers* headers);

    Nakri::Array<uint8_t>* get_bytes();
    System::String* get_error();
    bool get_isDone();
    System::String* get_url();
    bool get_keepWaiting() { return !get_isDone(); }
    bool get_isStillWaiting() override { return get_keepWaiting(); }
    void Dispose();

    static System::String* EscapeURL(System::String* text);
    static System::String* EscapeURL(System::String* text, System::Text::Encoding* encoding);

    // The reason phrase of an HTTP/1.1 status; "" for a code it names none.
    static const char* ReasonPhrase(int64_t status);

    static void Register(Nakri::ImageBuilder& image);

    Networking::CorvaWebRequest* _uwr = nullptr;

private:
    // False when the bytes cannot be read yet (logged).
    bool WaitIfFileUrl();
};

class UrlEscaper : public System::Object
{
    NAKRI_CLASS(UrlEscaper, System::Object)

public:
    static System::String* EncodeUrl(System::String* text, System::Text::Encoding* encoding);
    static Nakri::Array<uint8_t>* EscapeBytes(Nakri::Array<uint8_t>* input, uint8_t escape, uint8_t space,
                                              Nakri::Array<uint8_t>* forbidden, bool upperCase);
    static Nakri::Array<uint8_t>* ByteToHex(uint8_t value, Nakri::Array<uint8_t>* digits);
    static bool ContainsByte(Nakri::Array<uint8_t>* bytes, uint8_t value);

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace CorvaEngine
