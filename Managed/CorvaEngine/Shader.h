#pragma once

#include "Managed/CorvaEngine/Object.h"

#include <cstdint>

namespace System
{
class String;
}

namespace CorvaEngine
{
// A shader known to the engine's shader system.
class Shader : public Object
{
    NAKRI_CLASS(Shader, Object)

public:
    static void Register(Nakri::ClassBuilder<Shader> c);

    // Null when no shader bears the name.
    static Shader* Find(System::String* name);
    // The same number for the same text for the whole run.
    static int32_t PropertyToID(System::String* name);
};
} // namespace CorvaEngine
