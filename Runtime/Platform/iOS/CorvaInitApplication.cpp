#include "Runtime/Platform/iOS/CorvaInitApplication.h"

#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cstdlib>

bool CorvaInitApplicationNoGraphics(const core::string& bundlePath)
{
    const core::string dataFolder = AppendPathName(bundlePath, "Data");
    const core::string managedFolder = AppendPathName(dataFolder, "Managed");
    const char* const arguments[] = {""};
    if (!InitializeScriptingRuntime(managedFolder.c_str(), managedFolder.c_str(), 1, arguments))
    {
        PrintfConsole("   %s\n", "Nakri intialization failed");
        std::exit(1);
    }
    return PlayerInitEngineNoGraphics(dataFolder, bundlePath);
}
