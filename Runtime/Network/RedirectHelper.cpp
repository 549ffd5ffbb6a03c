#include "Runtime/Network/RedirectHelper.h"

#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Runtime/Mono/ManagedExceptionReport.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingLookup.h"
#include "Runtime/Network/CorvaWebRequestError.h"
#include "Runtime/Network/StatusHelper.h"

#include "Platform/ManagedRuntime/MethodInfo.h"
#include "Platform/ManagedRuntime/String.h"

#include <string>

namespace
{
const char kNetworkingNamespace[] = "CorvaEngine.Networking";

// The managed methods the web stack knows; only RedirectTo is called here.
struct alignas(16) WebRequestScriptingMethods
{
    const Nakri::MethodInfo* receiveData;
    const Nakri::MethodInfo* getProgress;
    const Nakri::MethodInfo* completeContent;
    const Nakri::MethodInfo* receiveContentLength;
    const Nakri::MethodInfo* redirectTo;
};

const Nakri::MethodInfo* FindDownloadHandlerMethod(const char* name)
{
    return FindScriptingMethodInAssembly(kCorvaEngineImageName, kNetworkingNamespace, "DownloadHandler", name);
}

void FillWebRequestScriptingMethods(WebRequestScriptingMethods& methods)
{
    methods.receiveData = FindDownloadHandlerMethod("ReceiveData");
    methods.getProgress = FindDownloadHandlerMethod("GetProgress");
    methods.completeContent = FindDownloadHandlerMethod("CompleteContent");
    methods.receiveContentLength = FindDownloadHandlerMethod("ReceiveContentLength");
    methods.redirectTo =
        FindScriptingMethodOrLog(kCorvaEngineImageName, "CorvaEngineInternal", "WebRequestUtils", "RedirectTo");
}

typedef ScriptingClassCache<WebRequestScriptingMethods, &FillWebRequestScriptingMethods> WebRequestScriptingCache;
} // namespace

uint32_t RedirectHelper::SetLimit(int32_t limit)
{
    if (limit < 0)
    {
        m_Limit = kNoLimit;
        return kWebErrorOK;
    }
    if (limit > kMaximumLimit || static_cast<uint32_t>(limit) < m_Count)
        return kWebErrorRedirectLimitInvalid;
    m_Limit = limit;
    return kWebErrorOK;
}

uint32_t RedirectHelper::OnStatus(int64_t status)
{
    if (!StatusHelper::IsRedirect(status))
        return kWebErrorOK;
    ++m_Count;
    if (m_Limit != kNoLimit && m_Count > static_cast<uint32_t>(m_Limit))
        return kWebErrorTooManyRedirects;
    return kWebErrorOK;
}

core::string RedirectTo(const core::string& url, const core::string& location)
{
    const Nakri::MethodInfo* method = WebRequestScriptingCache::Get()->redirectTo;
    if (method == nullptr)
        return core::string(kMemWebRequest);
    ScriptingArguments arguments;
    arguments.AddString(url.c_str());
    arguments.AddString(location.c_str());
    // Called directly, not as a script's call: a location the resolver refuses
    // is the server's doing and ends only this request, where a prepared
    // call's exception would end the player.
    System::Exception* exception = nullptr;
    System::String* result =
        static_cast<System::String*>(Nakri::Invoke(method, nullptr, arguments.GetAddresses(), &exception));
    if (exception != nullptr)
    {
        LogManagedException(exception, 0, "CorvaWebRequest redirect failed: ");
        return core::string(kMemWebRequest);
    }
    const std::string text = System::String::ToUtf8(result);
    return core::string(text.data(), text.size(), kMemWebRequest);
}
