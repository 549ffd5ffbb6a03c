/*
 * C entry points that turn raw C strings into calls on the CloudKV store and keep one listener
 * alive between calls.
 */
#include "Platform/CloudKV/KVSBridge.h"

#include "Platform/CloudKV/CloudKVStore.h"
#include "Platform/UIKit/ICListener.h"
#include "Platform/UIKit/SystemLog.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace
{
// Null until an init finds a store; the static then owns the listener until the next init or the
// process's exit.
std::unique_ptr<ICListener>& KeptListener()
{
    static std::unique_ptr<ICListener> listener;
    return listener;
}
} // namespace

bool KVSBridgeInit()
{
    uikit::SystemLog("KVSBridge Init");
    if (!CloudKV::StoreExists())
        return false;
    std::unique_ptr<ICListener>& kept = KeptListener();
    // The old listener goes before the new one registers: one message per change.
    kept.reset();
    kept = std::make_unique<ICListener>();
    return true;
}

void KVSBridgeSetString(const char* key, const char* value)
{
    if (!CloudKV::StoreExists())
        return;
    const std::string text = value != nullptr ? value : "";
    uikit::SystemLog("setString %s", text.c_str());
    // This changes only the values in memory; the file is rewritten whole by the Synchronize
    // below, whose failure the caller is not told of.
    CloudKV::SetString(key != nullptr ? key : "", text);
    if (CloudKV::Synchronize())
        uikit::SystemLog("successful sync");
}

char* KVSBridgeGetString(const char* key)
{
    std::string value;
    const bool found = CloudKV::GetString(key != nullptr ? key : "", value);
    uikit::SystemLog("getString %s", found ? value.c_str() : "(null)");
    if (!found)
        return nullptr;
    // One byte more for the terminator: "abc" takes 4, and a stored empty string gives a 1-byte
    // copy, not null.
    char* copy = static_cast<char*>(std::malloc(value.size() + 1));
    if (copy != nullptr)
        std::memcpy(copy, value.c_str(), value.size() + 1);
    return copy;
}
