#include "Platform/CloudKV/KVSBridge.h"

#include "Platform/CloudKV/CloudKVStore.h"
#include "Platform/UIKit/ICListener.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace
{
std::unique_ptr<ICListener>& KeptListener()
{
    static std::unique_ptr<ICListener> listener;
    return listener;
}

void ReportExternalChange(void* listener)
{
    static_cast<ICListener*>(listener)->StoreChangedExternally();
}

void StartListener()
{
    std::unique_ptr<ICListener>& kept = KeptListener();
    kept = std::make_unique<ICListener>();
    CloudKV::SetChangeHandler(&ReportExternalChange, kept.get());
    CloudKV::Synchronize();
    PrintfConsole("ICListener initialized\n");
}
} // namespace

bool KVSBridgeInit()
{
    PrintfConsole("KVSBridge Init\n");
    if (!CloudKV::StoreExists())
        return false;
    StartListener();
    return true;
}

void KVSBridgeSetString(const char* key, const char* value)
{
    if (!CloudKV::StoreExists())
        return;
    const std::string text = value != nullptr ? value : "";
    PrintfConsole("setString %s\n", text.c_str());
    CloudKV::SetString(key != nullptr ? key : "", text);
    if (CloudKV::Synchronize())
        PrintfConsole("successful sync\n");
}

char* KVSBridgeGetString(const char* key)
{
    std::string value;
    const bool found = CloudKV::GetString(key != nullptr ? key : "", value);
    PrintfConsole("getString %s\n", found ? value.c_str() : "(null)");
    if (!found)
        return nullptr;
    char* copy = static_cast<char*>(std::malloc(value.size() + 1));
    if (copy != nullptr)
        std::memcpy(copy, value.c_str(), value.size() + 1);
    return copy;
}
