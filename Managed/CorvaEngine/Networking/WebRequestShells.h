#pragma once

// The web request classes: each holds the address of its native object
// first, reaches it through its internal calls and releases it when
// disposed or finalised.

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}
namespace System
{
class String;
}

namespace CorvaEngine
{
class AsyncOperation;

namespace Networking
{
class DownloadHandler : public System::Object
{
    NAKRI_CLASS(DownloadHandler, System::Object)

public:
    void InternalCreateBuffer();
    void InternalDestroy();

    Nakri::Array<uint8_t>* get_data() { return GetData(); }
    // Null here; a buffer gives a copy of what it received.
    virtual Nakri::Array<uint8_t>* GetData() { return nullptr; }
    void Dispose();
    static void Finalize(System::Object* object);

    static void Register(Nakri::ImageBuilder& image);

    System::IntPtr m_Ptr = {};
};

class DownloadHandlerBuffer : public DownloadHandler
{
    NAKRI_CLASS(DownloadHandlerBuffer, DownloadHandler)

public:
    static DownloadHandlerBuffer* New();
    void Construct() { InternalCreateBuffer(); }
    Nakri::Array<uint8_t>* InternalGetData();
    Nakri::Array<uint8_t>* GetData() override { return InternalGetData(); }

    static void Register(Nakri::ImageBuilder& image);
};

class UploadHandler : public System::Object
{
    NAKRI_CLASS(UploadHandler, System::Object)

public:
    void InternalCreateRaw(Nakri::Array<uint8_t>* data);
    void InternalDestroy();

    void set_contentType(System::String* type) { SetContentType(type); }
    virtual void SetContentType(System::String*) {}
    void Dispose();
    static void Finalize(System::Object* object);

    static void Register(Nakri::ImageBuilder& image);

    System::IntPtr m_Ptr = {};
};

class UploadHandlerRaw : public UploadHandler
{
    NAKRI_CLASS(UploadHandlerRaw, UploadHandler)

public:
    // Null data gives a handler without a body; an empty array raises.
    static UploadHandlerRaw* New(Nakri::Array<uint8_t>* data);
    void Construct(Nakri::Array<uint8_t>* data) { InternalCreateRaw(data); }
    void InternalSetContentType(System::String* type);
    void SetContentType(System::String* type) override { InternalSetContentType(type); }

    static void Register(Nakri::ImageBuilder& image);
};

class CorvaWebRequest : public System::Object
{
    NAKRI_CLASS(CorvaWebRequest, System::Object)

public:
    enum Method : int32_t
    {
        kMethodGet = 0,
        kMethodPost = 1,
        kMethodPut = 2,
        kMethodHead = 3,
        kMethodCustom = 4,
    };

    // The constructors: the native request, both ownership flags, then the
    // URL and the method through their setters.
    static CorvaWebRequest* New(System::String* url, System::String* method);
    static CorvaWebRequest* New(System::String* url, System::String* method, DownloadHandler* downloadHandler,
                                UploadHandler* uploadHandler);
    void Construct(System::String* url, System::String* method);
    void ConstructWithHandlers(System::String* url, System::String* method, DownloadHandler* downloadHandler,
                               UploadHandler* uploadHandler);
    static CorvaWebRequest* Get(System::String* url);

    System::String* get_url() { return InternalGetUrl(); }
    void set_url(System::String* value);
    // Null or "" raise ArgumentException; the four standard names (in any
    // case) become their numbers, anything else an upper-case custom method.
    void set_method(System::String* value);
    // A null or empty name, or a null value, raises ArgumentException
    // before the native side is asked.
    void SetRequestHeader(System::String* name, System::String* value);
    CorvaEngine::AsyncOperation* Send() { return InternalBegin(); }
    void Dispose();
    static void Finalize(System::Object* object);

    bool get_ownsDownloadHandler() const { return m_OwnsDownloadHandler; }
    void set_ownsDownloadHandler(bool value) { m_OwnsDownloadHandler = value; }
    bool get_ownsUploadHandler() const { return m_OwnsUploadHandler; }
    void set_ownsUploadHandler(bool value) { m_OwnsUploadHandler = value; }

    void InternalCreate();
    void InternalDestroy();
    CorvaEngine::AsyncOperation* InternalBegin();
    void InternalSetMethod(int32_t method);
    void InternalSetCustomMethod(System::String* method);
    System::String* get_error();
    System::String* InternalGetUrl();
    void InternalSetUrl(System::String* url);
    int64_t get_responseCode();
    bool get_isDone();
    bool InternalWaitUntilDone(double seconds);
    bool get_isNetworkError();
    void InternalSetRequestHeader(System::String* name, System::String* value);
    UploadHandler* GetUploadHandler();
    void set_uploadHandler(UploadHandler* handler);
    DownloadHandler* GetDownloadHandler();
    DownloadHandler* get_downloadHandler();
    void set_downloadHandler(DownloadHandler* handler);

    static void Register(Nakri::ImageBuilder& image);

    System::IntPtr m_Ptr = {};
    bool m_OwnsDownloadHandler = false;
    bool m_OwnsUploadHandler = false;

private:
    void SetDefaults();
    // From the finalizer a handler whose wrapper is already gone is skipped.
    void DisposeOwnedHandlers(bool finalizing);
};

void RegisterWebRequestShells(Nakri::ImageBuilder& image);
} // namespace Networking
} // namespace CorvaEngine
