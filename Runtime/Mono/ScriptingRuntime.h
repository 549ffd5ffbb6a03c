#pragma once

#include <cstdint>

// A routine that puts one module's internal calls into the runtime's table.
// Routines are listed by static registration and all run at the start,
// before the runtime exists.
using InternalCallRegistration = void (*)();
void AddInternalCallRegistration(InternalCallRegistration routine);

// Starts the managed runtime once: the internal calls, the arguments, the
// configuration and data folders, the root domain "Nakri Root Domain", the
// configuration name. False when the runtime did not start.
bool InitializeScriptingRuntime(const char* configFolder, const char* dataFolder, int32_t argumentCount,
                                const char* const* arguments);
bool IsScriptingRuntimeInitialized();

// The end of the engine's shutdown: removes the log's stack-trace hook and
// stops the runtime, which never starts again.
void ShutdownScriptingRuntime();
