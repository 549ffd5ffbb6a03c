#pragma once

// Stand-ins for natives that later bindings provide (Time, TextAsset,
// the on-screen keyboard) and for the unhandled-exception handler, which ends
// the program on the main thread. Each is registered under its full
// signature name, which the engine API's calls look up first.

#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/TouchScreenKeyboard.h"
#include "Platform/ManagedRuntime/Array.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace EngineApiTests
{
// The native side of a test keyboard.
struct TestKeyboard
{
    std::string text;
    bool active = true;
    bool done = false;
};

struct ServiceRecord
{
    // A text asset's data by its engine object's instance ID.
    std::map<int32_t, std::string> textAssetData;
    // What the keyboard constructor received.
    CorvaEngine::TouchScreenKeyboard_InternalConstructorHelperArguments keyboardArguments{};
    std::string keyboardPlaceholder;
    int32_t keyboardsDeleted = 0;
    // Type, message and stack of each unhandled exception, one entry each.
    std::vector<std::vector<std::string>> unhandled;
};
ServiceRecord& GetServiceRecord();

void RegisterEngineServiceTestCalls();
} // namespace EngineApiTests
