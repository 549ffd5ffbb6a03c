/*
 * Declares the native functions behind the managed web request classes. Every function takes the
 * managed object itself as its first parameter, and strings, byte arrays and handlers cross as
 * managed pointers, so no separate native handle shows in a signature. Handlers have create and
 * destroy calls of their own and are attached to a request through its two handler setters.
 */
#pragma once

// The internal calls of CorvaEngine.Networking.DownloadHandler,
// DownloadHandlerBuffer, UploadHandler, UploadHandlerRaw and CorvaWebRequest
// (their registered names are in the internal-calls list).

#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/Networking/WebRequestShells.h"

#include <cstdint>

namespace CorvaEngine
{
// Only a pointer to it is returned below, so the forward declaration is enough. This is the class
// inside the CorvaEngine namespace, not a global one of the same name.
class AsyncOperation;
}

void DownloadHandler_InternalCreateBuffer(CorvaEngine::Networking::DownloadHandler* self);
void DownloadHandler_InternalDestroy(CorvaEngine::Networking::DownloadHandler* self);
Nakri::Array<uint8_t>* DownloadHandlerBuffer_InternalGetData(CorvaEngine::Networking::DownloadHandlerBuffer* self);
// The data arrives as a managed array, which carries its own length, so there is no size
// parameter.
void UploadHandler_InternalCreateRaw(CorvaEngine::Networking::UploadHandler* self, Nakri::Array<uint8_t>* data);
void UploadHandler_InternalDestroy(CorvaEngine::Networking::UploadHandler* self);
void UploadHandlerRaw_InternalSetContentType(CorvaEngine::Networking::UploadHandlerRaw* self, System::String* type);

void CorvaWebRequest_InternalCreate(CorvaEngine::Networking::CorvaWebRequest* self);
void CorvaWebRequest_InternalDestroy(CorvaEngine::Networking::CorvaWebRequest* self);
CorvaEngine::AsyncOperation* CorvaWebRequest_InternalBegin(CorvaEngine::Networking::CorvaWebRequest* self);
void CorvaWebRequest_InternalSetMethod(CorvaEngine::Networking::CorvaWebRequest* self, int32_t method);
// Takes the method as text, where the call above takes it as a number.
void CorvaWebRequest_InternalSetCustomMethod(CorvaEngine::Networking::CorvaWebRequest* self, System::String* method);
System::String* CorvaWebRequest_get_error(CorvaEngine::Networking::CorvaWebRequest* self);
System::String* CorvaWebRequest_InternalGetUrl(CorvaEngine::Networking::CorvaWebRequest* self);
void CorvaWebRequest_InternalSetUrl(CorvaEngine::Networking::CorvaWebRequest* self, System::String* url);
int64_t CorvaWebRequest_get_responseCode(CorvaEngine::Networking::CorvaWebRequest* self);
ScriptingBool CorvaWebRequest_get_isDone(CorvaEngine::Networking::CorvaWebRequest* self);
// Blocks the caller until the request is done or the seconds have passed.
ScriptingBool CorvaWebRequest_InternalWaitUntilDone(CorvaEngine::Networking::CorvaWebRequest* self, double seconds);
ScriptingBool CorvaWebRequest_get_isNetworkError(CorvaEngine::Networking::CorvaWebRequest* self);
void CorvaWebRequest_InternalSetRequestHeader(CorvaEngine::Networking::CorvaWebRequest* self, System::String* name,
                                              System::String* value);
CorvaEngine::Networking::UploadHandler*
CorvaWebRequest_GetUploadHandler(CorvaEngine::Networking::CorvaWebRequest* self);
void CorvaWebRequest_set_uploadHandler(CorvaEngine::Networking::CorvaWebRequest* self,
                                       CorvaEngine::Networking::UploadHandler* handler);
CorvaEngine::Networking::DownloadHandler*
CorvaWebRequest_GetDownloadHandler(CorvaEngine::Networking::CorvaWebRequest* self);
// Has the same signature as the function above; only the name tells the two apart, so check which
// one a binding refers to.
CorvaEngine::Networking::DownloadHandler*
CorvaWebRequest_get_downloadHandler(CorvaEngine::Networking::CorvaWebRequest* self);
void CorvaWebRequest_set_downloadHandler(CorvaEngine::Networking::CorvaWebRequest* self,
                                         CorvaEngine::Networking::DownloadHandler* handler);
