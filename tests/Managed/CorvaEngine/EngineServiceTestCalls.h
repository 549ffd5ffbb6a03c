#pragma once

// Stand-ins for natives that later bindings provide (Object), for the scene
// load (this program has no scenes) and for the unhandled-exception handler,
// which ends the program on the main thread. Each is registered under its full
// signature name, which the engine API's calls look up first.

#include "Managed/CorvaEngine/Object.h"
#include "Platform/ManagedRuntime/Array.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace EngineApiTests
{
struct ServiceRecord
{
    int32_t offsetQueries = 0;
    // The clone calls made, by name, with the source they were given.
    std::vector<std::string> clones;
    System::Object* cloneSource = nullptr;
    System::Object* cloneParent = nullptr;
    bool cloneWorldPositionStays = false;
    Nakri::Array<CorvaEngine::Object*>* foundObjects = nullptr;
    // Each scene load as "name index additive mustComplete".
    std::vector<std::string> sceneLoads;
    // Type, message and stack of each unhandled exception, one entry each.
    std::vector<std::vector<std::string>> unhandled;
};
ServiceRecord& GetServiceRecord();

void RegisterEngineServiceTestCalls();
} // namespace EngineApiTests
