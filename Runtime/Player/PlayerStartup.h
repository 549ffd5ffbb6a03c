#pragma once

#include "Runtime/Core/Containers/String.h"

// The engine's start in three stages, as the shell calls them: the runtime at
// process start, the engine without graphics once the application has
// launched, the graphics once the shell has made its device. Each engine
// stage reports a failure on the console and answers false; the shell then
// tears down what was started and ends the process.

// Once per process start (again only after PlayerCleanupRuntime).
void PlayerInitRuntime();
bool PlayerInitEngineNoGraphics(const core::string& dataFolder, const core::string& applicationFolder);
bool PlayerInitEngineGraphics();

bool InitializeEngine();
// Does its work once until CleanupEngineGraphics.
bool InitializeEngineGraphics();
bool IsEngineGraphicsInitialized();

// The two built-in files, by the names objects refer to them with.
void RegisterBuiltinResourceFiles(const core::string& applicationFolder);

// Whether PlayerInitRuntime ran and PlayerCleanupRuntime has not yet.
bool IsRuntimeInitialized();

// The inverses of the graphics and runtime starts; each does its work only
// after its start ran, so a failed start-up can be torn down as well.
bool CleanupEngineGraphics();
void PlayerCleanupRuntime();

extern const char kGlobalGameManagersFile[];
extern const char kGlobalGameManagerAssetsFile[];
