#pragma once

// The web request classes as far as the engine needs them: each holds the
// address of its native object first and reaches it through its internal
// calls; the managed web request API completes them.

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

    static void Register(Nakri::ImageBuilder& image);

    System::IntPtr m_Ptr = {};
};

class DownloadHandlerBuffer : public DownloadHandler
{
    NAKRI_CLASS(DownloadHandlerBuffer, DownloadHandler)

public:
    Nakri::Array<uint8_t>* InternalGetData();

    static void Register(Nakri::ImageBuilder& image);
};

class UploadHandler : public System::Object
{
    NAKRI_CLASS(UploadHandler, System::Object)

public:
    void InternalCreateRaw(Nakri::Array<uint8_t>* data);
    void InternalDestroy();

    static void Register(Nakri::ImageBuilder& image);

    System::IntPtr m_Ptr = {};
};

class UploadHandlerRaw : public UploadHandler
{
    NAKRI_CLASS(UploadHandlerRaw, UploadHandler)

public:
    void InternalSetContentType(System::String* type);

    static void Register(Nakri::ImageBuilder& image);
};

class CorvaWebRequest : public System::Object
{
    NAKRI_CLASS(CorvaWebRequest, System::Object)

public:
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
    bool get_isNetworkError();
    void InternalSetRequestHeader(System::String* name, System::String* value);
    UploadHandler* GetUploadHandler();
    void set_uploadHandler(UploadHandler* handler);
    DownloadHandler* GetDownloadHandler();
    DownloadHandler* get_downloadHandler();
    void set_downloadHandler(DownloadHandler* handler);

    static void Register(Nakri::ImageBuilder& image);

    System::IntPtr m_Ptr = {};
};

void RegisterWebRequestShells(Nakri::ImageBuilder& image);
} // namespace Networking
} // namespace CorvaEngine
