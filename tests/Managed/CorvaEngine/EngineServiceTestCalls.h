#pragma once

// Stand-ins for the scene load (this program has no scenes) and for the
// unhandled-exception handler, which ends the program on the main thread.
// Each is registered under its full signature name, which the engine API's
// calls look up first.

#include <string>
#include <vector>

namespace EngineApiTests
{
struct ServiceRecord
{
    // Each scene load as "name index additive mustComplete".
    std::vector<std::string> sceneLoads;
    // Type, message and stack of each unhandled exception, one entry each.
    std::vector<std::vector<std::string>> unhandled;
};
ServiceRecord& GetServiceRecord();

void RegisterEngineServiceTestCalls();
} // namespace EngineApiTests
