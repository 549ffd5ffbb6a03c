/*
 * Builds, checks, cleans up and registers the managed web request and its handlers, while internal
 * calls to native code do the real work. A request resolves its URL through WebRequestUtils and
 * turns its method name into a number or custom text before handing them over. Handlers are
 * attached through setters and are disposed along with the request while its ownership flags are
 * set. The native request has to exist before those setters run, and its handlers are released
 * before it is destroyed. Dispose releases native objects early, with the finalizer as the
 * fallback.
 */
#include "Managed/CorvaEngine/Networking/WebRequestShells.h"

#include "Managed/CorvaEngine/Coroutine.h"
#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/Networking/WebRequestUtils.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/FinalizerChain.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringMembers.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/FinalizerThread.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

namespace CorvaEngine::Networking
{
// The record carries the managed namespace and name, plus the finalizer that releases a handler
// nobody disposed. constinit makes it constant-initialised, so it is ready before any dynamic
// initialiser runs.
constinit Nakri::ClassInfo DownloadHandler::s_Class{Nakri::DescribeClass<DownloadHandler>(
    "CorvaEngine.Networking", "DownloadHandler", Nakri::kClassNoFlags, &DownloadHandler::Finalize)};
constinit Nakri::ClassInfo DownloadHandlerBuffer::s_Class{
    Nakri::DescribeClass<DownloadHandlerBuffer>("CorvaEngine.Networking", "DownloadHandlerBuffer")};
constinit Nakri::ClassInfo UploadHandler::s_Class{Nakri::DescribeClass<UploadHandler>(
    "CorvaEngine.Networking", "UploadHandler", Nakri::kClassNoFlags, &UploadHandler::Finalize)};
constinit Nakri::ClassInfo UploadHandlerRaw::s_Class{
    Nakri::DescribeClass<UploadHandlerRaw>("CorvaEngine.Networking", "UploadHandlerRaw")};
constinit Nakri::ClassInfo CorvaWebRequest::s_Class{Nakri::DescribeClass<CorvaWebRequest>(
    "CorvaEngine.Networking", "CorvaWebRequest", Nakri::kClassNoFlags, &CorvaWebRequest::Finalize)};

namespace
{
// The first parameter of a signature is the object itself, because an instance method reaches
// native code as a plain call with its object passed along. The signature has to agree with the
// native function bound to that name.
template <class Signature> using Call = InternalMethodCall<Signature>;
using Nakri::StringMembers;

// Tells whether an exception means that a handler was already released, which shows up as a
// NullReferenceException. The class is compared exactly, so a derived exception does not count and
// DisposeOwnedHandlers raises it again.
bool IsGoneHandler(System::Exception* exception)
{
    return exception->GetClass() == &System::NullReferenceException::s_Class;
}
} // namespace

// Releases first and suppresses second: if InternalDestroy raises, the finalizer stays armed and
// can still release the handler.
void DownloadHandler::Dispose()
{
    InternalDestroy();
    Nakri::FinalizerThread::SuppressFinalize(this);
}

void DownloadHandler::Finalize(System::Object* object)
{
    Nakri::RunFinalizerChain(object, System::Object::StaticClass(),
                             [](System::Object* self) { static_cast<DownloadHandler*>(self)->InternalDestroy(); });
}

// s_Class.New() gives the managed object, and Construct then creates the native buffer. Construct
// is also the registered constructor, so managed code and C++ callers end up in the same place.
DownloadHandlerBuffer* DownloadHandlerBuffer::New()
{
    auto* handler = static_cast<DownloadHandlerBuffer*>(s_Class.New());
    handler->Construct();
    return handler;
}

void UploadHandler::Dispose()
{
    InternalDestroy();
    Nakri::FinalizerThread::SuppressFinalize(this);
}

void UploadHandler::Finalize(System::Object* object)
{
    Nakri::RunFinalizerChain(object, System::Object::StaticClass(),
                             [](System::Object* self) { static_cast<UploadHandler*>(self)->InternalDestroy(); });
}

UploadHandlerRaw* UploadHandlerRaw::New(Nakri::Array<uint8_t>* data)
{
    auto* handler = static_cast<UploadHandlerRaw*>(s_Class.New());
    handler->Construct(data);
    return handler;
}

CorvaWebRequest* CorvaWebRequest::New(System::String* url, System::String* method)
{
    auto* request = static_cast<CorvaWebRequest*>(s_Class.New());
    request->Construct(url, method);
    return request;
}

CorvaWebRequest* CorvaWebRequest::New(System::String* url, System::String* method, DownloadHandler* downloadHandler,
                                      UploadHandler* uploadHandler)
{
    auto* request = static_cast<CorvaWebRequest*>(s_Class.New());
    request->ConstructWithHandlers(url, method, downloadHandler, uploadHandler);
    return request;
}

// Both flags start as true, so disposing a request also disposes its handlers. A caller that wants
// to keep a handler, for example to read it later, must clear the matching flag before the request
// is disposed or finalised.
void CorvaWebRequest::SetDefaults()
{
    m_OwnsDownloadHandler = true;
    m_OwnsUploadHandler = true;
}

// InternalCreate must come first, because set_url and set_method both pass their results to the
// native request. Either setter can raise, on a null URL or an empty method for instance, and
// construction then stops with the native request already made.
void CorvaWebRequest::Construct(System::String* url, System::String* method)
{
    InternalCreate();
    SetDefaults();
    set_url(url);
    set_method(method);
}

// Handlers are attached after the URL and method have been accepted, so a refused argument leaves
// them unattached. Null goes to the setters as it is; Get passes it for the upload handler.
void CorvaWebRequest::ConstructWithHandlers(System::String* url, System::String* method,
                                            DownloadHandler* downloadHandler, UploadHandler* uploadHandler)
{
    Construct(url, method);
    set_downloadHandler(downloadHandler);
    set_uploadHandler(uploadHandler);
}

// Prepares the request but does not start it; the caller still has to call Send. The buffer
// belongs to the request by default, so its bytes should be read before the request is disposed.
CorvaWebRequest* CorvaWebRequest::Get(System::String* url)
{
    return New(url, System::String::New("GET"), DownloadHandlerBuffer::New(), nullptr);
}

// The native side is given the resolved URL, not the text passed in: "/a" takes the scheme and
// host of kLocalBaseUrl when that is an absolute URL. Null raises ArgumentNullException in
// ResolveRequestUrl, before InternalSetUrl is reached.
void CorvaWebRequest::set_url(System::String* value)
{
    InternalSetUrl(CorvaEngineInternal::WebRequestUtils::ResolveRequestUrl(
        value, System::String::New(CorvaEngineInternal::WebRequestUtils::kLocalBaseUrl)));
}

// The name is upper-cased before it is compared, so "put" becomes "PUT", matches at index 2 and is
// passed on as number 2. "patch" matches none of the four and goes to InternalSetCustomMethod as
// "PATCH".
void CorvaWebRequest::set_method(System::String* value)
{
    if (StringMembers::IsNullOrEmpty(value))
        Nakri::RaiseArgumentException("Cannot set a CorvaWebRequest's method to an empty or null string");
    // The invariant form keeps the result independent of the device language; under Turkish rules
    // a small i would become a dotted capital and change a custom name.
    System::String* upper = StringMembers::ToUpperInvariant(value);
    // The position in this list is the number given to the native side, so the order must match
    // kMethodGet to kMethodHead. Adding a name also means changing the loop bound, and 4 is
    // already taken by kMethodCustom.
    static constexpr const char* kStandard[] = {"GET", "POST", "PUT", "HEAD"};
    for (int32_t number = 0; number < 4; ++number)
    {
        if (StringMembers::Equals(upper, System::String::New(kStandard[number])))
        {
            InternalSetMethod(number);
            return;
        }
    }
    InternalSetCustomMethod(upper);
}

// An empty value is accepted and passed on; null is what gets refused.
void CorvaWebRequest::SetRequestHeader(System::String* name, System::String* value)
{
    if (StringMembers::IsNullOrEmpty(name))
        Nakri::RaiseArgumentException("Cannot set a request header with a null or empty name");
    if (value == nullptr)
        Nakri::RaiseArgumentException("Cannot set a request header with a null value");
    InternalSetRequestHeader(name, value);
}

// Disposes whichever handlers the request owns, download first. Each has its own guard, so in the
// finalizer a download handler that is already gone does not keep the upload handler from being
// disposed. When called from Dispose, an exception of any class is raised again.
void CorvaWebRequest::DisposeOwnedHandlers(bool finalizing)
{
    // Finalizers run in any order: from the finalizer, a handler whose
    // wrapper went first is already released and is skipped.
    auto guarded = [finalizing](auto&& step)
    {
        System::Exception* raised = Nakri::RunGuarded(step);
        if (raised != nullptr && !(finalizing && IsGoneHandler(raised)))
            Nakri::Raise(raised);
    };
    if (m_OwnsDownloadHandler)
        guarded(
            [this]
            {
                // The handler is fetched inside the guard, so an exception from the lookup is
                // treated like one from Dispose. Null means there is nothing to dispose.
                if (DownloadHandler* handler = GetDownloadHandler())
                    handler->Dispose();
            });
    if (m_OwnsUploadHandler)
        guarded(
            [this]
            {
                if (UploadHandler* handler = GetUploadHandler())
                    handler->Dispose();
            });
}

void CorvaWebRequest::Dispose()
{
    if (m_Ptr.value == nullptr)
        return;
    // Handlers go first because they are looked up through the native request, which
    // InternalDestroy releases. If a handler raises, the method ends here with the finalizer still
    // armed, so the native request can be released later.
    DisposeOwnedHandlers(false);
    InternalDestroy();
    Nakri::FinalizerThread::SuppressFinalize(this);
}

void CorvaWebRequest::Finalize(System::Object* object)
{
    Nakri::RunFinalizerChain(object, System::Object::StaticClass(),
                             [](System::Object* self)
                             {
                                 auto* request = static_cast<CorvaWebRequest*>(self);
                                 if (request->m_Ptr.value == nullptr)
                                     return;
                                 // Unlike Dispose, the finalizer destroys the native request even
                                 // when a handler raised, since it is the last step that would do
                                 // so. The exception is kept and raised again afterwards.
                                 System::Exception* raised =
                                     Nakri::RunGuarded([request] { request->DisposeOwnedHandlers(true); });
                                 request->InternalDestroy();
                                 if (raised != nullptr)
                                     Nakri::Raise(raised);
                             });
}

// The call object is a constant-initialised static shared by all calls of this method, and its
// text names the native function it stands for. The other internal-call methods follow the same
// pattern.
void DownloadHandler::InternalCreateBuffer()
{
    static constinit Call<void(DownloadHandler*)> call("CorvaEngine.Networking.DownloadHandler::InternalCreateBuffer");
    call(this);
}

void DownloadHandler::InternalDestroy()
{
    static constinit Call<void(DownloadHandler*)> call("CorvaEngine.Networking.DownloadHandler::InternalDestroy");
    call(this);
}

// get_data reaches this through the virtual GetData, so a caller holding a plain DownloadHandler
// still gets the buffer's bytes.
Nakri::Array<uint8_t>* DownloadHandlerBuffer::InternalGetData()
{
    static constinit Call<Nakri::Array<uint8_t>*(DownloadHandlerBuffer*)> call(
        "CorvaEngine.Networking.DownloadHandlerBuffer::InternalGetData");
    return call(this);
}

void UploadHandler::InternalCreateRaw(Nakri::Array<uint8_t>* data)
{
    static constinit Call<void(UploadHandler*, Nakri::Array<uint8_t>*)> call(
        "CorvaEngine.Networking.UploadHandler::InternalCreateRaw");
    call(this, data);
}

void UploadHandler::InternalDestroy()
{
    static constinit Call<void(UploadHandler*)> call("CorvaEngine.Networking.UploadHandler::InternalDestroy");
    call(this);
}

// Reached from set_contentType through the virtual SetContentType, whose base version ignores the
// type.
void UploadHandlerRaw::InternalSetContentType(System::String* type)
{
    static constinit Call<void(UploadHandlerRaw*, System::String*)> call(
        "CorvaEngine.Networking.UploadHandlerRaw::InternalSetContentType");
    call(this, type);
}

void CorvaWebRequest::InternalCreate()
{
    static constinit Call<void(CorvaWebRequest*)> call("CorvaEngine.Networking.CorvaWebRequest::InternalCreate");
    call(this);
}

void CorvaWebRequest::InternalDestroy()
{
    static constinit Call<void(CorvaWebRequest*)> call("CorvaEngine.Networking.CorvaWebRequest::InternalDestroy");
    call(this);
}

CorvaEngine::AsyncOperation* CorvaWebRequest::InternalBegin()
{
    static constinit Call<CorvaEngine::AsyncOperation*(CorvaWebRequest*)> call(
        "CorvaEngine.Networking.CorvaWebRequest::InternalBegin");
    return call(this);
}

// set_method passes 0 to 3 here; other names go through InternalSetCustomMethod, so it does not
// pass kMethodCustom.
void CorvaWebRequest::InternalSetMethod(int32_t method)
{
    static constinit Call<void(CorvaWebRequest*, int32_t)> call(
        "CorvaEngine.Networking.CorvaWebRequest::InternalSetMethod");
    call(this, method);
}

void CorvaWebRequest::InternalSetCustomMethod(System::String* method)
{
    static constinit Call<void(CorvaWebRequest*, System::String*)> call(
        "CorvaEngine.Networking.CorvaWebRequest::InternalSetCustomMethod");
    call(this, method);
}

System::String* CorvaWebRequest::get_error()
{
    static constinit Call<System::String*(CorvaWebRequest*)> call("CorvaEngine.Networking.CorvaWebRequest::get_error");
    return call(this);
}

System::String* CorvaWebRequest::InternalGetUrl()
{
    static constinit Call<System::String*(CorvaWebRequest*)> call(
        "CorvaEngine.Networking.CorvaWebRequest::InternalGetUrl");
    return call(this);
}

void CorvaWebRequest::InternalSetUrl(System::String* url)
{
    static constinit Call<void(CorvaWebRequest*, System::String*)> call(
        "CorvaEngine.Networking.CorvaWebRequest::InternalSetUrl");
    call(this, url);
}

int64_t CorvaWebRequest::get_responseCode()
{
    static constinit Call<int64_t(CorvaWebRequest*)> call("CorvaEngine.Networking.CorvaWebRequest::get_responseCode");
    return call(this);
}

// The native side answers with a ScriptingBool, which IsTrue turns into a C++ bool; the other
// boolean queries below do the same.
bool CorvaWebRequest::get_isDone()
{
    static constinit Call<ScriptingBool(CorvaWebRequest*)> call("CorvaEngine.Networking.CorvaWebRequest::get_isDone");
    return call(this).IsTrue();
}

bool CorvaWebRequest::InternalWaitUntilDone(double seconds)
{
    static constinit Call<ScriptingBool(CorvaWebRequest*, double)> call(
        "CorvaEngine.Networking.CorvaWebRequest::InternalWaitUntilDone");
    return call(this, seconds).IsTrue();
}

bool CorvaWebRequest::get_isNetworkError()
{
    static constinit Call<ScriptingBool(CorvaWebRequest*)> call(
        "CorvaEngine.Networking.CorvaWebRequest::get_isNetworkError");
    return call(this).IsTrue();
}

void CorvaWebRequest::InternalSetRequestHeader(System::String* name, System::String* value)
{
    static constinit Call<void(CorvaWebRequest*, System::String*, System::String*)> call(
        "CorvaEngine.Networking.CorvaWebRequest::InternalSetRequestHeader");
    call(this, name, value);
}

UploadHandler* CorvaWebRequest::GetUploadHandler()
{
    static constinit Call<UploadHandler*(CorvaWebRequest*)> call(
        "CorvaEngine.Networking.CorvaWebRequest::GetUploadHandler");
    return call(this);
}

void CorvaWebRequest::set_uploadHandler(UploadHandler* handler)
{
    static constinit Call<void(CorvaWebRequest*, UploadHandler*)> call(
        "CorvaEngine.Networking.CorvaWebRequest::set_uploadHandler");
    call(this, handler);
}

// This and get_downloadHandler are bound to two different native functions. The clean-up uses this
// one, registered as private, while the other is the registered getter.
DownloadHandler* CorvaWebRequest::GetDownloadHandler()
{
    static constinit Call<DownloadHandler*(CorvaWebRequest*)> call(
        "CorvaEngine.Networking.CorvaWebRequest::GetDownloadHandler");
    return call(this);
}

DownloadHandler* CorvaWebRequest::get_downloadHandler()
{
    static constinit Call<DownloadHandler*(CorvaWebRequest*)> call(
        "CorvaEngine.Networking.CorvaWebRequest::get_downloadHandler");
    return call(this);
}

// Leaves the ownership flag alone, so the handler set here falls under whatever
// m_OwnsDownloadHandler says at disposal.
void CorvaWebRequest::set_downloadHandler(DownloadHandler* handler)
{
    static constinit Call<void(CorvaWebRequest*, DownloadHandler*)> call(
        "CorvaEngine.Networking.CorvaWebRequest::set_downloadHandler");
    call(this, handler);
}

void DownloadHandler::Register(Nakri::ImageBuilder& image)
{
    image.Class<DownloadHandler>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Ptr", &DownloadHandler::m_Ptr, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Method<&DownloadHandler::InternalCreateBuffer>("InternalCreateBuffer", Nakri::kMethodPrivate)
        .Method<&DownloadHandler::InternalDestroy>("InternalDestroy", Nakri::kMethodPrivate)
        .Method<&DownloadHandler::get_data>("get_data")
        .Method<&DownloadHandler::Dispose>("Dispose");
}

void DownloadHandlerBuffer::Register(Nakri::ImageBuilder& image)
{
    image.Class<DownloadHandlerBuffer>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Constructor<&DownloadHandlerBuffer::Construct>()
        .Method<&DownloadHandlerBuffer::InternalGetData>("InternalGetData", Nakri::kMethodPrivate);
}

void UploadHandler::Register(Nakri::ImageBuilder& image)
{
    image.Class<UploadHandler>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("m_Ptr", &UploadHandler::m_Ptr, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Method<&UploadHandler::InternalCreateRaw>("InternalCreateRaw", Nakri::kMethodPrivate)
        .Method<&UploadHandler::InternalDestroy>("InternalDestroy", Nakri::kMethodPrivate)
        .Method<&UploadHandler::set_contentType>("set_contentType")
        .Method<&UploadHandler::Dispose>("Dispose");
}

void UploadHandlerRaw::Register(Nakri::ImageBuilder& image)
{
    image.Class<UploadHandlerRaw>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Constructor<&UploadHandlerRaw::Construct>()
        .Method<&UploadHandlerRaw::InternalSetContentType>("InternalSetContentType", Nakri::kMethodPrivate);
}

// Managed lookups go by the registered names, so these must stay when a C++ member is renamed; the
// two ownership flags already differ from theirs.
void CorvaWebRequest::Register(Nakri::ImageBuilder& image)
{
    using Nakri::kMethodPrivate;
    image.Class<CorvaWebRequest>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Field("m_Ptr", &CorvaWebRequest::m_Ptr, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Field("<ownsDownloadHandler>k__BackingField", &CorvaWebRequest::m_OwnsDownloadHandler,
               Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Field("<ownsUploadHandler>k__BackingField", &CorvaWebRequest::m_OwnsUploadHandler,
               Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Constructor<&CorvaWebRequest::Construct>()
        .Constructor<&CorvaWebRequest::ConstructWithHandlers>()
        .Method<&CorvaWebRequest::Get>("Get")
        .Method<&CorvaWebRequest::get_url>("get_url")
        .Method<&CorvaWebRequest::set_url>("set_url")
        .Method<&CorvaWebRequest::set_method>("set_method")
        .Method<&CorvaWebRequest::SetRequestHeader>("SetRequestHeader")
        .Method<&CorvaWebRequest::Send>("Send")
        .Method<&CorvaWebRequest::Dispose>("Dispose")
        .Method<&CorvaWebRequest::get_ownsDownloadHandler>("get_ownsDownloadHandler")
        .Method<&CorvaWebRequest::set_ownsDownloadHandler>("set_ownsDownloadHandler")
        .Method<&CorvaWebRequest::get_ownsUploadHandler>("get_ownsUploadHandler")
        .Method<&CorvaWebRequest::set_ownsUploadHandler>("set_ownsUploadHandler")
        .Method<&CorvaWebRequest::InternalCreate>("InternalCreate", kMethodPrivate)
        .Method<&CorvaWebRequest::InternalDestroy>("InternalDestroy", kMethodPrivate)
        .Method<&CorvaWebRequest::InternalBegin>("InternalBegin", kMethodPrivate)
        .Method<&CorvaWebRequest::InternalSetMethod>("InternalSetMethod", kMethodPrivate)
        .Method<&CorvaWebRequest::InternalSetCustomMethod>("InternalSetCustomMethod", kMethodPrivate)
        .Method<&CorvaWebRequest::get_error>("get_error")
        .Method<&CorvaWebRequest::InternalGetUrl>("InternalGetUrl", kMethodPrivate)
        .Method<&CorvaWebRequest::InternalSetUrl>("InternalSetUrl", kMethodPrivate)
        .Method<&CorvaWebRequest::get_responseCode>("get_responseCode")
        .Method<&CorvaWebRequest::get_isDone>("get_isDone")
        .Method<&CorvaWebRequest::InternalWaitUntilDone>("InternalWaitUntilDone", kMethodPrivate)
        .Method<&CorvaWebRequest::get_isNetworkError>("get_isNetworkError")
        .Method<&CorvaWebRequest::InternalSetRequestHeader>("InternalSetRequestHeader", kMethodPrivate)
        .Method<&CorvaWebRequest::GetUploadHandler>("GetUploadHandler", kMethodPrivate)
        .Method<&CorvaWebRequest::set_uploadHandler>("set_uploadHandler")
        .Method<&CorvaWebRequest::GetDownloadHandler>("GetDownloadHandler", kMethodPrivate)
        .Method<&CorvaWebRequest::get_downloadHandler>("get_downloadHandler")
        .Method<&CorvaWebRequest::set_downloadHandler>("set_downloadHandler");
}

// The base handler classes are registered ahead of those derived from them. WebRequestUtils is in
// another namespace but belongs here because set_url depends on it.
void RegisterWebRequestShells(Nakri::ImageBuilder& image)
{
    DownloadHandler::Register(image);
    DownloadHandlerBuffer::Register(image);
    UploadHandler::Register(image);
    UploadHandlerRaw::Register(image);
    CorvaWebRequest::Register(image);
    CorvaEngineInternal::WebRequestUtils::Register(image);
}
} // namespace CorvaEngine::Networking
