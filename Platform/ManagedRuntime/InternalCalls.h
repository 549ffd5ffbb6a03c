#pragma once

// The internal-call table: the native functions behind managed methods, by
// their full names with parameter types
// ("CorvaEngine.Application::get_persistentDataPath()"). Filled before the
// runtime starts and only read afterwards.
namespace Nakri
{
// Callers cast to the function's real type.
using InternalCallFunction = void (*)();

// A second add of a name replaces its function. False, reported, once the
// runtime has started.
bool AddInternalCall(const char* name, InternalCallFunction function);

// The exact name, else the text before the first "(", else null.
InternalCallFunction LookupInternalCall(const char* name);
} // namespace Nakri
