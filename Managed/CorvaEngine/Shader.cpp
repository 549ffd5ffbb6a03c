/*
 * Binds the managed class CorvaEngine.Shader to two engine calls, each identified by its full
 * managed name, and registers both methods with the runtime under their short names.
 */
#include "Managed/CorvaEngine/Shader.h"

#include "Managed/CorvaEngine/InternalCall.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

namespace CorvaEngine
{
constinit Nakri::ClassInfo Shader::s_Class{Nakri::DescribeClass<Shader>("CorvaEngine", "Shader")};

Shader* Shader::Find(System::String* name)
{
    // Being constinit, the call object is set up at compile time, so the first use runs no
    // initialisation here.
    static constinit InternalCall<Shader*(System::String*)> call("CorvaEngine.Shader::Find");
    return call(name);
}

int32_t Shader::PropertyToID(System::String* name)
{
    static constinit InternalCall<int32_t(System::String*)> call("CorvaEngine.Shader::PropertyToID");
    return call(name);
}

void Shader::Register(Nakri::ClassBuilder<Shader> c)
{
    c.TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&Shader::Find>("Find")
        .Method<&Shader::PropertyToID>("PropertyToID");
}
} // namespace CorvaEngine
