#pragma once

#include <cstdint>

// A routine that puts more internal calls into the runtime's table, after
// the build's list (a test's own calls). Routines run at the start, before
// the runtime exists.
using InternalCallRegistration = void (*)();
void AddInternalCallRegistration(InternalCallRegistration routine);

// Starts the managed runtime once: the internal calls, the arguments, the
// configuration and data folders, the root domain "Nakri Root Domain", the
// configuration name; then the engine objects' handles become the runtime's
// GC handles. False when the runtime did not start.
bool InitializeScriptingRuntime(const char* configFolder, const char* dataFolder, int32_t argumentCount,
                                const char* const* arguments);
bool IsScriptingRuntimeInitialized();

// The end of the engine's shutdown: removes the log's stack-trace hook and
// stops the runtime, which never starts again.
void ShutdownScriptingRuntime();
