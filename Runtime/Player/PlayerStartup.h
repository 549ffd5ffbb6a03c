#pragma once

#include "Runtime/Core/Containers/String.h"

class AsyncOperation;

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

// The first build scene ("level0" with "sharedassets0.assets"), started from
// an empty active scene that its load replaces. Asynchronous: the queued
// operation, which the caller owns a reference of. Otherwise loaded and
// activated on return, and null.
AsyncOperation* PlayerLoadFirstScene(bool asynchronous);
AsyncOperation* LoadFirstScene(bool asynchronous);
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
