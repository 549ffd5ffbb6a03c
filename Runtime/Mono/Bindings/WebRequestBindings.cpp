#include "Runtime/Mono/Bindings/WebRequestBindings.h"

#include "Managed/CorvaEngine/Coroutine.h"
#include "Runtime/Core/Memory/LeakCheck.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Network/CorvaWebRequest.h"
#include "Runtime/Network/CorvaWebRequestAsyncOperation.h"
#include "Runtime/Network/CorvaWebRequestError.h"
#include "Runtime/Network/CorvaWebRequestManager.h"
#include "Runtime/Network/DownloadHandlerBuffer.h"
#include "Runtime/Network/UploadHandlerRaw.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include "Platform/ManagedRuntime/ManagedException.h"

#include <cstring>

namespace
{
using ManagedDownloadHandler = CorvaEngine::Networking::DownloadHandler;
using ManagedUploadHandler = CorvaEngine::Networking::UploadHandler;
using ManagedWebRequest = CorvaEngine::Networking::CorvaWebRequest;

constexpr int32_t kRequestReportMode = kLogModeError | kLogModeFatal;
constexpr uint32_t kStateCreated = 1;
constexpr uint32_t kStateNetworkError = 4;
constexpr uint32_t kStateHTTPError = 5;

::CorvaWebRequest& Request(ManagedWebRequest* self)
{
    if (self == nullptr || self->m_Ptr.value == nullptr) [[unlikely]]
        RaiseNullReferenceException("CorvaWebRequest has already been destroyed");
    return *static_cast<::CorvaWebRequest*>(self->m_Ptr.value);
}

// The request's state before a change; the text says what was refused.
void RequireCreated(::CorvaWebRequest& request, const char* refusal)
{
    if (request.GetState() != kStateCreated)
        RaiseInvalidOperationException("%s", refusal);
}

// Tested again after the conversion: the request may have been sent meanwhile.
void RequireStillModifiable(::CorvaWebRequest& request)
{
    if (!request.IsModifiable())
        RaiseInvalidOperationException("%s", GetWebRequestErrorMessage(kWebErrorCannotModifyRequest));
}

core::string ToWebText(System::String* text)
{
    core::string converted(kMemWebRequest);
    converted = ScriptingStringToCoreString(text);
    return converted;
}

template <class Handler> void Bind(Handler& handler, System::Object* managed)
{
    handler.SetScriptObject(ToScriptingObjectPtr(managed));
}

// The handler's managed object: null without a handler; a handler whose
// managed object is gone raises the call's text.
template <class Managed, class Handler> Managed* ManagedHandler(Handler* handler, const char* goneText)
{
    if (handler == nullptr)
        return nullptr;
    System::Object* managed = ToManagedObject(handler->GetScriptObject());
    if (managed == nullptr)
        RaiseNullReferenceException("%s", goneText);
    return static_cast<Managed*>(managed);
}

template <class Native, class Managed> Native* NativeHandler(Managed* handler)
{
    return handler != nullptr ? static_cast<Native*>(handler->m_Ptr.value) : nullptr;
}

void RaiseForCode(uint32_t code)
{
    const char* message = GetWebRequestErrorMessage(code);
    RaiseInvalidOperationException("%s", message != nullptr ? message : "");
}
} // namespace

void DownloadHandler_InternalCreateBuffer(ManagedDownloadHandler* self)
{
    if (self == nullptr)
        RaiseNullReferenceException("GetRef");
    DownloadHandlerBuffer* handler = CORVA_NEW(DownloadHandlerBuffer, kMemWebRequest)();
    self->m_Ptr.value = static_cast<::DownloadHandler*>(handler);
    Bind(*handler, self);
}

void DownloadHandler_InternalDestroy(ManagedDownloadHandler* self)
{
    if (self == nullptr || self->m_Ptr.value == nullptr)
        return;
    ::DownloadHandler* handler = static_cast<::DownloadHandler*>(self->m_Ptr.value);
    handler->SetScriptObject(nullptr);
    self->m_Ptr.value = nullptr;
    handler->Release();
}

Nakri::Array<uint8_t>* DownloadHandlerBuffer_InternalGetData(CorvaEngine::Networking::DownloadHandlerBuffer* self)
{
    if (self == nullptr || self->m_Ptr.value == nullptr)
        RaiseNullReferenceException("DownloadHandlerBuffer has already been destroyed");
    ::DownloadHandler* handler = static_cast<::DownloadHandler*>(self->m_Ptr.value);
    const uint64_t length = handler->GetDataLength();
    const uint8_t* data = handler->GetData();
    Nakri::Array<uint8_t>* bytes = Nakri::Array<uint8_t>::New(data != nullptr ? int32_t(length) : 0);
    if (bytes == nullptr)
        Nakri::Raise(nullptr);
    if (data != nullptr && length != 0)
        std::memcpy(bytes->GetData(), data, size_t(length));
    return bytes;
}

void UploadHandler_InternalCreateRaw(ManagedUploadHandler* self, Nakri::Array<uint8_t>* data)
{
    if (self == nullptr)
        RaiseNullReferenceException("GetRef");
    UploadHandlerRaw* handler = nullptr;
    if (data != nullptr)
    {
        const int32_t length = ScriptingArrayLength(data);
        if (length <= 0)
            RaiseArgumentException("Cannot create a data handler without payload data");
        handler = CORVA_NEW(UploadHandlerRaw, kMemWebRequest)(data->GetData(), uint64_t(length));
    }
    else
        handler = CORVA_NEW(UploadHandlerRaw, kMemWebRequest)(nullptr, 0);
    self->m_Ptr.value = static_cast<::UploadHandler*>(handler);
    Bind(*handler, self);
}

void UploadHandler_InternalDestroy(ManagedUploadHandler* self)
{
    if (self == nullptr || self->m_Ptr.value == nullptr)
        return;
    ::UploadHandler* handler = static_cast<::UploadHandler*>(self->m_Ptr.value);
    handler->SetScriptObject(nullptr);
    self->m_Ptr.value = nullptr;
    handler->Release();
}

void UploadHandlerRaw_InternalSetContentType(CorvaEngine::Networking::UploadHandlerRaw* self, System::String* type)
{
    if (self == nullptr || self->m_Ptr.value == nullptr)
        RaiseNullReferenceException("UploadHandlerRaw has already been destroyed");
    static_cast<::UploadHandler*>(self->m_Ptr.value)->SetContentType(ToWebText(type));
}

void CorvaWebRequest_InternalCreate(ManagedWebRequest* self)
{
    if (self == nullptr)
        RaiseNullReferenceException("CorvaWebRequest has already been destroyed");
    CorvaWebRequestManager* manager = GetWebRequestManager();
    ::CorvaWebRequest* request = manager != nullptr ? manager->CreateRequest() : nullptr;
    if (request == nullptr)
    {
        if (manager == nullptr)
            LogReport(kRequestReportMode, "Cannot create web request without initializing the system");
        LogReport(kRequestReportMode, "Unable to initialize CorvaWebRequest");
        return;
    }
    self->m_Ptr.value = request;
}

void CorvaWebRequest_InternalDestroy(ManagedWebRequest* self)
{
    if (self == nullptr || self->m_Ptr.value == nullptr)
        return;
    ::CorvaWebRequest* request = static_cast<::CorvaWebRequest*>(self->m_Ptr.value);
    request->Abort();
    self->m_Ptr.value = nullptr;
    request->Release();
}

CorvaEngine::AsyncOperation* CorvaWebRequest_InternalBegin(ManagedWebRequest* self)
{
    ::CorvaWebRequest& request = Request(self);
    RequireCreated(request, "CorvaWebRequest has already been sent; cannot begin sending the request again");
    CorvaWebRequestAsyncOperation* operation = CORVA_NEW(CorvaWebRequestAsyncOperation, kMemWebRequest)(&request);
    request.SetAsyncOperation(operation);
    const uint32_t code = request.Begin();
    if (IsWebRequestErrorCode(code))
    {
        // The request keeps its own reference; no managed object takes ours.
        operation->Release();
        RaiseForCode(code);
    }
    auto* wrapper = static_cast<CorvaEngine::AsyncOperation*>(
        NewScriptingObject(GetCoreScriptingClasses().Class(kCoreAsyncOperation)));
    if (wrapper == nullptr)
    {
        operation->Release();
        Nakri::Raise(nullptr);
    }
    wrapper->m_Ptr.value = static_cast<AsyncOperation*>(operation);
    MarkHeldByManagedObject(operation);
    return wrapper;
}

void CorvaWebRequest_InternalSetMethod(ManagedWebRequest* self, int32_t method)
{
    ::CorvaWebRequest& request = Request(self);
    RequireCreated(request, "CorvaWebRequest has already been sent and its request method can no longer be altered");
    request.SetCustomMethod(core::string(kMemWebRequest));
    request.SetMethod(uint32_t(method));
}

void CorvaWebRequest_InternalSetCustomMethod(ManagedWebRequest* self, System::String* method)
{
    ::CorvaWebRequest& request = Request(self);
    RequireCreated(request, "CorvaWebRequest has already been sent and its request method can no longer be altered");
    const core::string text = ToWebText(method);
    RequireStillModifiable(request);
    request.SetCustomMethod(text);
    request.SetMethod(kWebRequestMethodCustom);
}

System::String* CorvaWebRequest_get_error(ManagedWebRequest* self)
{
    ::CorvaWebRequest& request = Request(self);
    const uint32_t state = request.GetState();
    if (state != kStateNetworkError && state != kStateHTTPError)
        return nullptr;
    const char* message = GetWebRequestErrorMessage(request.GetError());
    return message != nullptr ? CreateScriptingString(message) : nullptr;
}

System::String* CorvaWebRequest_InternalGetUrl(ManagedWebRequest* self)
{
    const core::string& url = Request(self).GetURL();
    return CreateScriptingStringWithLength(url.c_str(), url.size());
}

void CorvaWebRequest_InternalSetUrl(ManagedWebRequest* self, System::String* url)
{
    ::CorvaWebRequest& request = Request(self);
    RequireCreated(request, "CorvaWebRequest has already been sent and its URL cannot be altered");
    const core::string text = ToWebText(url);
    RequireStillModifiable(request);
    request.SetURL(text);
}

int64_t CorvaWebRequest_get_responseCode(ManagedWebRequest* self)
{
    return Request(self).GetResponseCode();
}

ScriptingBool CorvaWebRequest_get_isDone(ManagedWebRequest* self)
{
    return Request(self).GetState() >= 3;
}

ScriptingBool CorvaWebRequest_InternalWaitUntilDone(ManagedWebRequest* self, double seconds)
{
    return Request(self).WaitUntilDone(seconds);
}

ScriptingBool CorvaWebRequest_get_isNetworkError(ManagedWebRequest* self)
{
    return Request(self).GetState() == kStateNetworkError;
}

void CorvaWebRequest_InternalSetRequestHeader(ManagedWebRequest* self, System::String* name, System::String* value)
{
    ::CorvaWebRequest& request = Request(self);
    RequireCreated(request, "CorvaWebRequest has already been sent and its request headers cannot be altered");
    const core::string headerName = ToWebText(name);
    const core::string headerValue = ToWebText(value);
    RequireStillModifiable(request);
    const uint32_t code = request.GetRequestHeaders().SetValidated(headerName, headerValue, true);
    if (code != kWebErrorOK)
        RaiseForCode(code);
}

ManagedUploadHandler* CorvaWebRequest_GetUploadHandler(ManagedWebRequest* self)
{
    return ManagedHandler<ManagedUploadHandler>(Request(self).GetUploadHandler(),
                                                "UploadHandler has already been destroyed");
}

void CorvaWebRequest_set_uploadHandler(ManagedWebRequest* self, ManagedUploadHandler* handler)
{
    ::CorvaWebRequest& request = Request(self);
    RequireCreated(request, "CorvaWebRequest has already been sent; cannot modify the upload handler");
    if (request.SetUploadHandler(NativeHandler<::UploadHandler>(handler)) != kWebErrorOK)
        RaiseForCode(kWebErrorCannotModifyRequest);
}

ManagedDownloadHandler* CorvaWebRequest_GetDownloadHandler(ManagedWebRequest* self)
{
    return ManagedHandler<ManagedDownloadHandler>(Request(self).GetDownloadHandler(),
                                                  "DownloadHandler has already been destroyed");
}

ManagedDownloadHandler* CorvaWebRequest_get_downloadHandler(ManagedWebRequest* self)
{
    return CorvaWebRequest_GetDownloadHandler(self);
}

void CorvaWebRequest_set_downloadHandler(ManagedWebRequest* self, ManagedDownloadHandler* handler)
{
    ::CorvaWebRequest& request = Request(self);
    RequireCreated(request, "CorvaWebRequest has already been sent; cannot modify the download handler");
    if (request.SetDownloadHandler(NativeHandler<::DownloadHandler>(handler)) != kWebErrorOK)
        RaiseForCode(kWebErrorCannotModifyRequest);
}
