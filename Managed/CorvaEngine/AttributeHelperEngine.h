#pragma once

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace System
{
class Type;
}

namespace CorvaEngine
{
// What the engine asks about script classes, answered from their attributes.
// Each walk starts at the given type and follows the base types up to, not
// including, MonoBehaviour.
class AttributeHelperEngine : public System::Object
{
    NAKRI_CLASS(AttributeHelperEngine, System::Object)

public:
    static void Register(Nakri::ClassBuilder<AttributeHelperEngine> c);

    // The most basic walked type with its own SingleComponentPerObject, or null.
    static System::Type* GetParentTypeDisallowingMultipleInclusion(System::Type* type);
    // The required component types, or null when none is required.
    static Nakri::Array<System::Type*>* GetRequiredComponents(System::Type* type);
    static bool CheckIsEditorScript(System::Type* type);
    // Inherited attributes count; a null type raises NullReferenceException.
    static int32_t GetDefaultExecutionOrderFor(System::Type* type);
};
} // namespace CorvaEngine
