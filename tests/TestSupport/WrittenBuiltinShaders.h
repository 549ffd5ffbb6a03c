#pragma once

// The built-in shaders of Content/Shaders/Builtin as the data builder writes
// them, written once per test program: writing them (their Metal programs
// above all) takes about a third of a second under the sanitizers, and many
// fixtures want them in every case. The written bytes name their keywords
// and parameters, so they do not depend on the process's registries.

#include "tests/TestSupport/TestPaths.h"
#include "tools/DataBuilder/BuiltinShaders.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

// Appends them to out as WriteBuiltinShaders does; false with its message
// when they cannot be written (tried again by the next call).
inline bool CopyWrittenBuiltinShaders(std::vector<WrittenShader>& out, std::string& error)
{
    static std::mutex mutex;
    // Never destroyed: the type trees go back to the engine's allocators,
    // which may be gone when static objects are destroyed.
    static std::vector<WrittenShader>* written = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    if (written == nullptr)
    {
        std::vector<WrittenShader> fresh;
        if (!WriteBuiltinShaders(std::string(TestDataFolder()) + "/../../Content/Shaders/Builtin", fresh, error))
            return false;
        written = new std::vector<WrittenShader>(std::move(fresh));
    }
    out.insert(out.end(), written->begin(), written->end());
    return true;
}
